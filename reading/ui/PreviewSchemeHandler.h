#pragma once

#include <QByteArray>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

namespace tavik {

// Serves the article view's own scheme: the page being shown, the files of
// the design it was rendered with, and the image cache's files by hash name.
// Every other address fails, so a page never reaches a local file by path.
//
// Main thread only (Qt WebEngine calls it there).
class PreviewSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    explicit PreviewSchemeHandler(QObject *parent = nullptr);

    // Registers the scheme with Qt WebEngine. Must run before the application
    // object exists; later calls do nothing.
    static void registerUrlScheme();

    // The page served under `number` from now on; the previous one is gone.
    void setCurrentPage(quint64 number, const QString &html);
    // The design folder whose files the page may load.
    void setDesignDirectory(const QString &directory);
    // Where cached images are read from (the image cache by default).
    void setImageFolder(const QString &folder);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    void serveFile(QWebEngineUrlRequestJob *job, const QString &path, bool imagesOnly);

    QString m_pageNumber;
    QByteArray m_page;
    QString m_designDirectory;
    QString m_imageFolder;
};

} // namespace tavik

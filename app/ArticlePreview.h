#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <functional>
#include <memory>

class QWebEngineProfile;

namespace tavik {

class PreviewSchemeHandler;

// The article view: a web view on an off-the-record profile of its own whose
// pages come from the program's own scheme, with scripts, plugins and local
// files off. Links are never followed inside it: http and https go to
// `linkClicked`, everything else is refused.
class ArticlePreview : public QWebEngineView
{
    Q_OBJECT

public:
    explicit ArticlePreview(QWidget *parent = nullptr);
    ~ArticlePreview() override;

    // Before the application object exists.
    static void registerScheme();

    // Shows the page: a fresh scheme address per page, with the policy and
    // the base element put in front of the template's content.
    void loadPreviewPage(const QString &html, const QString &baseUrl);
    // The HTML of the page shown last (without the inserted head elements).
    QString previewContent() const { return m_previewContent; }
    // The design folder its style sheet is served from.
    void setDesignDirectory(const QString &directory);

    // The served page for `html`: the doctype first (when the template has
    // one), then the policy and the base element, then the rest.
    static QByteArray servedPage(const QString &html, const QString &baseUrl);

signals:
    void linkClicked(const QUrl &url);

private:
    std::unique_ptr<QWebEngineProfile> m_profile;
    PreviewSchemeHandler *m_handler = nullptr;
    QString m_previewContent;
    quint64 m_pageNumber = 0;
};

} // namespace tavik

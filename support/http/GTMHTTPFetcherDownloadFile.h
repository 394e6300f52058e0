#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>

namespace tavik {

// The temporary file a download is written to. It sits in the destination's
// folder, so that the finished file replaces the destination in one atomic
// rename and a failed download leaves neither a partial file nor the old
// one damaged. The file is written only through the descriptor that created
// it: a name swapped for a link meanwhile receives nothing.
//
// The destination is a place the user chose, so the file takes the user's
// umask like any file the user saves, but is never executable.
class GTMHTTPFetcherDownloadFile
{
public:
    explicit GTMHTTPFetcherDownloadFile(QString destinationPath);
    ~GTMHTTPFetcherDownloadFile();
    GTMHTTPFetcherDownloadFile(const GTMHTTPFetcherDownloadFile &) = delete;
    GTMHTTPFetcherDownloadFile &operator=(const GTMHTTPFetcherDownloadFile &) = delete;

    // Creates an empty temporary file named "gtmhttpfetcher_<n>_<random>";
    // false when it cannot be made.
    bool create(quint32 random);
    // Replaces the temporary file's content; false when writing failed.
    bool write(const QByteArray &body);
    // Puts the temporary file in the destination's place; false (and the
    // temporary file gone) when that failed.
    bool moveIntoPlace();
    void discard();

    const QString &temporaryPath() const { return m_temporaryPath; }

private:
    QString m_destinationPath;
    QString m_temporaryPath;
    QFile m_file;
};

} // namespace tavik

#pragma once

#include <QTextStream>
#include <memory>

namespace tavik {

class AccountServices;
class MicroblogService;
class NoteService;
class SharePages;
class ShortenerService;

// Every sharing stand-in on a free loopback port, for the demo: the
// microblog (its authorise page shows an "Authorize app" button), the
// account services, the note service, the shorteners with the photo
// lookups, and the pages of the browser rows.
class SharingStandIns
{
public:
    SharingStandIns();
    ~SharingStandIns();

    bool start();
    // The "export TAVIK_ENDPOINT_<NAME>=…" lines that point the program at
    // them, and the demo credentials.
    void printExports(QTextStream &out) const;

private:
    std::unique_ptr<MicroblogService> m_microblog;
    std::unique_ptr<AccountServices> m_accounts;
    std::unique_ptr<NoteService> m_notes;
    std::unique_ptr<ShortenerService> m_shorteners;
    std::unique_ptr<SharePages> m_pages;
};

} // namespace tavik

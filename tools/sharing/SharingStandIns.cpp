#include "tools/sharing/SharingStandIns.h"

#include "tools/sharing/AccountServices.h"
#include "tools/sharing/MicroblogService.h"
#include "tools/sharing/NoteService.h"
#include "tools/sharing/SharePages.h"
#include "tools/sharing/ShortenerService.h"

namespace tavik {

SharingStandIns::SharingStandIns()
    : m_microblog(std::make_unique<MicroblogService>())
    , m_accounts(std::make_unique<AccountServices>())
    , m_notes(std::make_unique<NoteService>())
    , m_shorteners(std::make_unique<ShortenerService>())
    , m_pages(std::make_unique<SharePages>())
{
    // In the demo the user approves on the page, as on the real service.
    m_microblog->locked([this] { m_microblog->autoApprove = false; });
}

SharingStandIns::~SharingStandIns() = default;

bool SharingStandIns::start()
{
    // The && chain stops at the first failure; later services stay unstarted while earlier ones
    // run until destruction.
    return m_microblog->start() && m_accounts->start() && m_notes->start() && m_shorteners->start()
        && m_pages->start();
}

void SharingStandIns::printExports(QTextStream &out) const
{
    const auto print = [&out](const QString &name, const QString &origin) {
        out << "export TAVIK_ENDPOINT_" << name.toUpper() << '=' << origin << '\n';
    };
    // Several names print the same origin because one service answers all their routes.
    for (const char *name : { "TWITTERAPI", "TWITTERWEB" })
        print(name, m_microblog->origin());
    for (const char *name : { "INSTAPAPER", "READITLATER", "DIIGO" })
        print(name, m_accounts->origin());
    print("EVERNOTE", m_notes->origin());
    for (const char *name : { "PLAINSHORTENER", "BITLY", "KEYEDSHORTENER", "FIRSTLINESHORTENER",
                              "FLICKR", "INSTAGRAM" })
        print(name, m_shorteners->origin());
    for (const QString &name : SharePages::endpointNames())
        print(name, m_pages->origin());
    // These are the credentials NoteService seeds.
    out << "Sharing services: account \"demo\", password \"demo\"\n";
}

} // namespace tavik

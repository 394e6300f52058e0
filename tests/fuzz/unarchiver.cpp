// The keyed unarchiver on any bytes. Every class the registry knows aborts
// when it is built without being allowed for the call, so a decode that
// builds a class it was not asked for is a crash. A record that decodes
// archives and decodes again.

#include "data/records/ArtAnnotation.h"
#include "data/records/ArtComment.h"
#include "data/records/Article.h"
#include "data/records/SubscriptionObject.h"
#include "platform/ArchivableRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QSet>

using namespace tavik;

namespace {

QStringList allowedNow;

template<class Make> ArchivableRegistry::Factory guarded(const QString &name, Make make)
{
    return [name, make]() -> ArchivablePtr {
        if (!allowedNow.contains(name))
            fuzz::fail("only allowed classes are built", name);
        return make();
    };
}

const ArchivableRegistry &registry()
{
    static ArchivableRegistry *registry = [] {
        auto *r = new ArchivableRegistry;
        r->registerClass(QStringLiteral("Article"), guarded(QStringLiteral("Article"), [] {
                             return ArchivablePtr(Article::createDetached());
                         }));
        r->registerClass(QStringLiteral("ArtComment"), guarded(QStringLiteral("ArtComment"), [] {
                             return ArchivablePtr(std::make_shared<ArtComment>());
                         }));
        r->registerClass(QStringLiteral("ArtAnnotation"),
                         guarded(QStringLiteral("ArtAnnotation"),
                                 [] { return ArchivablePtr(std::make_shared<ArtAnnotation>()); }));
        r->registerClass(QStringLiteral("SubscriptionObject"),
                         guarded(QStringLiteral("SubscriptionObject"), [] {
                             return ArchivablePtr(std::make_shared<SubscriptionObject>());
                         }));
        // Known to the registry, allowed by no call.
        r->registerClass(QStringLiteral("Forbidden"),
                         guarded(QStringLiteral("Forbidden"), [] { return ArchivablePtr(); }));
        return r;
    }();
    return *registry;
}

const QStringList kArticleClasses
    = { QStringLiteral("Article"), QStringLiteral("ArtComment"), QStringLiteral("ArtAnnotation") };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the call, the rest is the archive.
    const QByteArray archive = fuzz::bytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: {
        allowedNow = kArticleClasses;
        ArchivablePtr root;
        fuzz::noThrow("decoding throws nothing", [&] {
            root = KeyedUnarchiver::unarchiveObjectWithData(archive, allowedNow, registry());
        });
        if (!root)
            break;
        if (!allowedNow.contains(root->className()))
            fuzz::fail("the root is of an allowed class", root->className());
        const QByteArray again = KeyedArchiver::archivedDataWithRootObject(root);
        if (!KeyedUnarchiver::unarchiveObjectWithData(again, allowedNow, registry()))
            fuzz::fail("a decoded record archives and decodes again", root->className());
        break;
    }
    case 1:
        allowedNow = { QStringLiteral("SubscriptionObject") };
        fuzz::noThrow("decoding throws nothing", [&] {
            KeyedUnarchiver::unarchiveObjectListWithData<SubscriptionObject>(archive, allowedNow,
                                                                             registry());
        });
        break;
    default:
        // The per-account reply archives allow no class at all.
        allowedNow = {};
        fuzz::noThrow("decoding throws nothing", [&] {
            KeyedUnarchiver::unarchiveVariantWithData(archive, allowedNow, registry());
        });
        break;
    }
    return 0;
}

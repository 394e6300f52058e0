#pragma once

#include <QString>

namespace tavik {

// A small deterministic random source (splitmix64): the same seed gives the
// same account on every machine, which std's distributions do not promise.
class SampleRandom
{
public:
    explicit SampleRandom(quint64 seed)
        : m_state(seed)
    { }
    quint64 next();
    // 0 .. bound-1.
    int below(int bound) { return bound <= 0 ? 0 : int(next() % quint64(bound)); }
    // True `percent` times in a hundred.
    bool chance(int percent) { return below(100) < percent; }

private:
    quint64 m_state;
};

// Realistic-looking text for generated items: titles and HTML bodies with
// paragraphs, links, images on the stand-in's /images/ route, entities and
// non-ASCII words.
namespace SampleText {

QString title(SampleRandom &random);
QString author(SampleRandom &random);
QString slug(const QString &title);
// `site` ends with "/"; `imageNumber` picks one of the served images.
QString htmlBody(SampleRandom &random, const QString &site, int imageNumber);
QString comment(SampleRandom &random);
// A paragraph linking one picture page: twitpic, tweetphoto and yfrog in turn
// as `turn` counts up, the page named by `pictureNumber`. The client turns
// such links into enclosures. Takes nothing from a random source, so adding
// it changes no other generated value.
QString photoPageParagraph(int turn, quint32 pictureNumber);

} // namespace SampleText
} // namespace tavik

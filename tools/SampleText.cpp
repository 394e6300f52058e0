/*
 * Produces deterministic text for generated items. A seeded 64-bit generator drives picks from
 * fixed word lists, and those picks are assembled into sentences, titles, HTML bodies and
 * comments. Each function that takes a SampleRandom draws from it in a fixed order, so adding or
 * removing one draw shifts every later value taken from that same source. slug and
 * photoPageParagraph draw nothing.
 */
#include "tools/SampleText.h"

#include "tools/SampleRecords.h"

#include <QStringList>

namespace tavik {

// The state advances by a fixed increment on each call, and two xor-shift-multiply rounds mix it,
// so a given seed yields the same sequence on any platform.
quint64 SampleRandom::next()
{
    quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

namespace SampleText {

namespace {

// The list mixes ASCII, accented, Greek and Japanese words, so generated text carries multi-byte
// UTF-8. It is built once, on first use.
const QStringList &words()
{
    static const QStringList list {
        QStringLiteral("harbour"),  QStringLiteral("kernel"),   QStringLiteral("river"),
        QStringLiteral("café"),     QStringLiteral("market"),   QStringLiteral("signal"),
        QStringLiteral("garden"),   QStringLiteral("compiler"), QStringLiteral("naïve"),
        QStringLiteral("winter"),   QStringLiteral("façade"),   QStringLiteral("station"),
        QStringLiteral("Zürich"),   QStringLiteral("council"),  QStringLiteral("recipe"),
        QStringLiteral("orbit"),    QStringLiteral("library"),  QStringLiteral("festival"),
        QStringLiteral("lantern"),  QStringLiteral("pastry"),   QStringLiteral("bridge"),
        QStringLiteral("Ελλάδα"),   QStringLiteral("東京"),     QStringLiteral("ferry"),
        QStringLiteral("quiet"),    QStringLiteral("electric"), QStringLiteral("ancient"),
        QStringLiteral("small"),    QStringLiteral("bright"),   QStringLiteral("patient"),
        QStringLiteral("new"),      QStringLiteral("open"),     QStringLiteral("northern"),
        QStringLiteral("returns"),  QStringLiteral("builds"),   QStringLiteral("explains"),
        QStringLiteral("measures"), QStringLiteral("opens"),    QStringLiteral("survives"),
    };
    return list;
}

QString pick(SampleRandom &random, const QStringList &list)
{
    // The index comes from below(), that is, from the generator's output modulo the list size.
    return list[random.below(int(list.size()))];
}

QString sentence(SampleRandom &random, int minimum, int spread)
{
    QStringList parts;
    // count runs from minimum to minimum + spread - 1, so sentence(random, 3, 4) gives 3 to 6
    // words. Every call here passes a minimum of at least 3, so text is never empty at the next
    // step.
    const int count = minimum + random.below(spread);
    for (int i = 0; i < count; ++i)
        parts.append(pick(random, words()));
    QString text = parts.join(QLatin1Char(' '));
    // Only the first character is upper-cased, and scripts without case (such as 東京) are left as
    // they are.
    text[0] = text[0].toUpper();
    return text;
}

} // namespace

QString title(SampleRandom &random)
{
    QString text = sentence(random, 3, 4);
    // Cases 0, 1 and 2 each come up one time in six, while the default takes the other three in
    // six, so half of all titles are the bare sentence. The words of the sentence are drawn before
    // this choice.
    switch (random.below(6)) {
    case 0:
        return text + QStringLiteral(" & ") + pick(random, words());
    case 1:
        return text + QStringLiteral(" — part ") + QString::number(1 + random.below(4));
    case 2:
        return QStringLiteral("“") + text + QStringLiteral("”");
    default:
        return text;
    }
}

QString author(SampleRandom &random)
{
    static const QStringList names { QStringLiteral("Jane Roe"),    QStringLiteral("Marta Nowak"),
                                     QStringLiteral("Kofi Mensah"), QStringLiteral("Søren Berg"),
                                     QStringLiteral("Li Wei"),      QStringLiteral("Pat O'Brien") };
    return pick(random, names);
}

QString slug(const QString &title)
{
    QString text;
    // Keeps ASCII letters and digits in lower case and turns each run of any other characters into
    // one '-'. For example, "Café & River" becomes "caf-river". Leading and trailing dashes stay,
    // so “Orbit” becomes "-orbit-".
    for (const QChar c : title.toLower()) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            text += c;
        else if (!text.endsWith(QLatin1Char('-')))
            text += QLatin1Char('-');
    }
    // A non-empty title always adds at least one character, so only an empty title falls back to
    // "post".
    return text.isEmpty() ? QStringLiteral("post") : text;
}

QString htmlBody(SampleRandom &random, const QString &site, int imageNumber)
{
    static const QStringList entities { QStringLiteral("&amp;"), QStringLiteral("&mdash;"),
                                        QStringLiteral("&#8217;s"),
                                        QStringLiteral("&eacute;t&eacute;"),
                                        QStringLiteral("&nbsp;&hellip;") };
    QString html;
    // 2 to 4 paragraphs, each made of an 8–14 word sentence, one HTML entity, and a 6–13 word
    // sentence.
    const int paragraphs = 2 + random.below(3);
    for (int p = 0; p < paragraphs; ++p) {
        html += QStringLiteral("<p>") + sentence(random, 8, 7) + QLatin1Char(' ')
            + pick(random, entities) + QLatin1Char(' ') + sentence(random, 6, 8) + QLatin1Char('.');
        // Only the first paragraph gets the archive link, numbered 0..499, and the image. Because
        // `site` already ends in "/", "%1archive" needs no slash of its own.
        if (p == 0) {
            html += QStringLiteral(" More at <a href=\"%1archive/%2.html\">the %3 archive</a>.")
                        .arg(site, QString::number(random.below(500)), pick(random, words()));
        }
        html += QStringLiteral("</p>");
        if (p == 0) {
            // The image address starts with the placeholder, not a host, and is left for later
            // substitution. The multi-argument arg() fills %1..%3 in a single pass, so a '%'
            // inside an argument is never substituted again.
            html += QStringLiteral("<p><img src=\"%1/images/%2.png\" alt=\"%3\" width=\"64\" "
                                   "height=\"64\"></p>")
                        .arg(SampleRecords::BaseUrlPlaceholder, QString::number(imageNumber),
                             pick(random, words()));
        }
    }
    return html;
}

QString comment(SampleRandom &random)
{
    static const QStringList openings { QStringLiteral("Lovely piece"),
                                        QStringLiteral("I disagree about the"),
                                        QStringLiteral("Thanks for this — the"),
                                        QStringLiteral("Sehr schön, the") };
    return pick(random, openings) + QLatin1Char(' ') + sentence(random, 3, 5).toLower()
        + QLatin1Char('.');
}

QString photoPageParagraph(int turn, quint32 pictureNumber)
{
    // The three link forms cycle as turn counts up. A negative turn gives a negative remainder and
    // falls to the default. Two forms write the number in base 36 (1295 becomes "zz") and the
    // middle one writes it in decimal.
    switch (turn % 3) {
    case 0:
        return QStringLiteral("<p>Full size: <a href=\"http://twitpic.com/%1\">on twitpic</a>.</p>")
            .arg(QString::number(pictureNumber, 36));
    case 1:
        return QStringLiteral("<p>More pictures at http://tweetphoto.com/%1 today.</p>")
            .arg(pictureNumber);
    default:
        return QStringLiteral("<p><a href=\"http://yfrog.com/%1\">yfrog</a></p>")
            .arg(QString::number(pictureNumber, 36));
    }
}

} // namespace SampleText
} // namespace tavik

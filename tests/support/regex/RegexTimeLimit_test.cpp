/*
 * Drives a pattern whose backtracking explodes on the given text, and expects the helpers to give
 * up on it rather than hang or throw. Matches found before the runaway are kept, a lookup that ran
 * away reports no match, and a replacement that ran away leaves the text unchanged. One warning
 * names the pattern and the text length. A two-megabyte page of ordinary markup then checks that
 * the limit does not cut off normal matches.
 */
#include "support/regex/RegexOperations.h"
#include "tests/common/CapturingLogger.h"

#include <gtest/gtest.h>

using namespace tavik;

namespace {

// "(a+)+$" backtracks exponentially on a run of "a" that does not reach the end.
const QString Catastrophic = "x|(a+)+$";
// The "x" at 0 and the one at 2 match first. The run of 37 "a" is followed by "b", so (a+)+$ can
// never reach the end.
const QString Subject = "x x " + QString(37, QLatin1Char('a')) + "b";

TEST(RegexTimeLimit, runawayMatchKeepsWhatWasFoundAndNeverThrows)
{
    EXPECT_EQ(componentsMatchedByRegex(Subject, Catastrophic), QStringList({ "x", "x" }));
    EXPECT_EQ(arrayOfCaptureComponentsMatchedByRegex(Subject, Catastrophic).size(), 2);
    // Dropping "x x " leaves only the runaway branch able to match.
    EXPECT_FALSE(isMatchedByRegex(Subject.mid(4), Catastrophic));
    EXPECT_TRUE(captureComponentsMatchedByRegex(Subject.mid(4), Catastrophic).isEmpty());

    // Passing an error slot does not change what is returned.
    Error error;
    EXPECT_EQ(componentsMatchedByRegex(Subject, Catastrophic, RegexNoOptions,
                                       RegexRange::wholeString(), 0, &error),
              QStringList({ "x", "x" }));
}

TEST(RegexTimeLimit, runawayMatchIsReportedInTheLog)
{
    test::LogCapture capture;
    componentsMatchedByRegex(Subject, Catastrophic);
    const QStringList warnings = capture.texts(LOG_FLAG_WARN);
    ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();
    // Subject.size() is 42, that is 4 + 37 + 1.
    EXPECT_TRUE(warnings[0].startsWith(
        QStringLiteral("The regular expression %1 gave up on a text of %2 characters")
            .arg(Catastrophic)
            .arg(Subject.size())));
}

TEST(RegexTimeLimit, runawayReplacementChangesNothing)
{
    QString subject = Subject;
    // The two "x" matched before the runaway, yet the count is 0: nothing is replaced.
    EXPECT_EQ(replaceOccurrencesOfRegex(subject, Catastrophic, "y"), 0u);
    EXPECT_EQ(subject, Subject);
    EXPECT_EQ(stringByReplacingOccurrencesOfRegex(Subject, Catastrophic, "y"), Subject);
}

TEST(RegexTimeLimit, largeFeedHtmlStillMatches)
{
    // Two megabytes of markup without a match before the images: the limit counts engine
    // steps, so this holds on any machine.
    const QString filler = QStringLiteral("<p>Lorem ipsum <b>dolor</b> sit amet, \"quoted\" "
                                          "(text) and more text.</p>\n")
                               .repeated(2 * 1024 * 1024 / 64);
    const QString html = filler + R"(<img src="http://a/1.png"> <img src="http://a/2.png">)";
    EXPECT_EQ(componentsMatchedByRegex(html, R"re(<img[^>]+src="([^"]+)")re", 1),
              QStringList({ "http://a/1.png", "http://a/2.png" }));

    QString linked = filler + " http://a/b";
    // The space before "http" satisfies [^">], so the one bare link is rewritten after the long
    // filler.
    EXPECT_EQ(replaceOccurrencesOfRegex(linked, R"(([^">])http([s]?):\/\/([^\ \(\)$]*))",
                                        R"($1<a href="http$2://$3">http$2://$3</a>)"),
              1u);
}

} // namespace

/*
 * Checks how the regex operations fail. A pattern that does not compile makes the components,
 * capture-components and replace operations throw a RegexICUException carrying the ICU error code,
 * its name and the marked position. Given an Error out-parameter, the same failure fills that
 * Error instead, and the call returns an empty or zero result. Invalid captures, null arguments
 * and out-of-range ranges throw a RegexException whose reason names the call. A replacement naming
 * a missing group throws without touching the subject.
 */
#include "support/regex/RegexOperations.h"

#include <functional>
#include <gtest/gtest.h>
#include <unicode/utypes.h>

using namespace tavik;

namespace {

const QString Unbalanced = "ab(c";

// The three operations the program relies on, each run on `pattern`.
const std::pair<const char *, std::function<void(const QString &)>> SystemOperations[] = {
    { "components", [](const QString &p) { componentsMatchedByRegex("abc", p, 1); } },
    { "capture components", [](const QString &p) { captureComponentsMatchedByRegex("abc", p); } },
    { "replace",
      [](const QString &p) {
          QString subject = "abc";
          replaceOccurrencesOfRegex(subject, p, "x");
      } },
};

TEST(RegexFailure, badPatternThrowsWithThePositionMarked)
{
    for (const auto &[name, operation] : SystemOperations) {
        SCOPED_TRACE(name);
        // An operation that returns normally counts as a failure. An exception of another type
        // escapes the loop, and gtest reports it.
        try {
            operation(Unbalanced);
            ADD_FAILURE() << "no exception";
        } catch (const RegexICUException &e) {
            EXPECT_EQ(e.name(), "RKLICURegexException");
            EXPECT_EQ(e.reason(),
                      QStringLiteral("ICU regular expression error #%1, "
                                     "U_REGEX_MISMATCHED_PAREN")
                          .arg(int(U_REGEX_MISMATCHED_PAREN)));
            const QVariantMap &info = e.userInfo();
            EXPECT_EQ(info.value("RKLICURegexRegex").toString(), Unbalanced);
            EXPECT_EQ(info.value("RKLICURegexErrorCode").toInt(), int(U_REGEX_MISMATCHED_PAREN));
            EXPECT_EQ(info.value("RKLICURegexErrorName").toString(), "U_REGEX_MISMATCHED_PAREN");
            EXPECT_EQ(info.value("RKLICURegexLine").toInt(), 1);
            EXPECT_EQ(info.value("RKLICURegexPreContext").toString(), Unbalanced);
            EXPECT_EQ(info.value("NSLocalizedFailureReason").toString(),
                      "The error U_REGEX_MISMATCHED_PAREN occurred at line 1, column 4: "
                      "ab(c<<HERE>>");
        }
    }
}

TEST(RegexFailure, errorOutParameterReceivesTheErrorInsteadOfAThrow)
{
    Error error;
    // Asks for capture 0 over the whole string. The compile failure yields an empty list and fills
    // error.
    EXPECT_TRUE(componentsMatchedByRegex("abc", Unbalanced, RegexNoOptions,
                                         RegexRange::wholeString(), 0, &error)
                    .isEmpty());
    EXPECT_EQ(error.domain(), "RKLICURegexErrorDomain");
    EXPECT_EQ(error.code(), U_REGEX_MISMATCHED_PAREN);
    EXPECT_EQ(error.localizedDescription(), "There was an error compiling the regular expression.");
    EXPECT_TRUE(error.userInfo().value("NSLocalizedFailureReason").toString().contains("<<HERE>>"));

    QString subject = "abc";
    Error replaceError;
    // The failing replace reports zero replacements and leaves the subject as it was.
    EXPECT_EQ(replaceOccurrencesOfRegex(subject, Unbalanced, "x", RegexNoOptions,
                                        RegexRange::wholeString(), &replaceError),
              0u);
    EXPECT_EQ(replaceError.code(), U_REGEX_MISMATCHED_PAREN);
    EXPECT_EQ(subject, "abc");

    Error validityError;
    EXPECT_FALSE(isRegexValid(Unbalanced, RegexNoOptions, &validityError));
    EXPECT_EQ(validityError.code(), U_REGEX_MISMATCHED_PAREN);
    // captureCount answers -1 for a pattern that does not compile, without throwing.
    EXPECT_EQ(captureCount(Unbalanced), -1);
}

TEST(RegexFailure, badArgumentsThrowWithTheCallInTheReason)
{
    // Each case names the misuse, the call, and the exception name and reason it must throw. The
    // reason quotes the call in NSString selector form.
    const struct
    {
        const char *behaviour;
        std::function<void()> call;
        QString name;
        QString reason;
    } cases[] = {
        { "capture the pattern lacks", [] { componentsMatchedByRegex("abc", "b", 1); },
          "NSInvalidArgumentException",
          "*** -[NSString componentsMatchedByRegex:capture:]: The capture argument is not valid." },
        { "negative capture", [] { rangeOfRegex("abc", "(b)", -1); }, "NSInvalidArgumentException",
          "*** -[NSString rangeOfRegex:capture:]: The capture argument is not valid." },
        { "capture check ignores the error out-parameter",
          [] {
              Error error;
              // Capture 2 against a pattern with no groups still throws although an Error is
              // given, so the out-parameter does not absorb argument checks.
              componentsMatchedByRegex("abc", "b", RegexNoOptions, RegexRange::wholeString(), 2,
                                       &error);
          },
          "NSInvalidArgumentException",
          "*** -[NSString componentsMatchedByRegex:options:range:capture:error:]: The capture "
          "argument is not valid." },
        { "null pattern", [] { captureComponentsMatchedByRegex("abc", QString()); },
          "NSInvalidArgumentException",
          "*** -[NSString captureComponentsMatchedByRegex:]: The regular expression argument is "
          "NULL." },
        { "null replacement",
          [] {
              QString subject = "abc";
              replaceOccurrencesOfRegex(subject, "b", QString());
          },
          "NSInvalidArgumentException",
          "*** -[NSString replaceOccurrencesOfRegex:withString:]: The replacement string "
          "argument is NULL." },
        { "null pattern given to the class", [] { captureCountForRegex(QString()); },
          "NSInvalidArgumentException",
          "*** +[NSString captureCountForRegex:]: The regular expression argument is NULL." },
        { "range past the end",
          [] {
              // Location 2 plus length 2 reaches 4, past the end of the three-character "abc".
              componentsMatchedByRegex("abc", "b", RegexRange { 2, 2 });
          },
          "NSRangeException",
          "*** -[NSString componentsMatchedByRegex:range:]: Range or index out of bounds" },
        { "negative location",
          [] {
              isMatchedByRegex("abc", "b", RegexRange { -1, 1 });
          },
          "NSRangeException",
          "*** -[NSString isMatchedByRegex:inRange:]: Range or index out of bounds" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.behaviour);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const RegexException &e) {
            EXPECT_EQ(e.name(), c.name);
            EXPECT_EQ(e.reason(), c.reason);
        }
    }
}

TEST(RegexFailure, replacementNamingAMissingGroupThrowsAndChangesNothing)
{
    QString subject = "a=1";
    // The pattern has two groups, so "$3" names one it lacks. The throw leaves "a=1" as it was.
    EXPECT_THROW(replaceOccurrencesOfRegex(subject, R"((\w)=(\d))", "$3"), RegexICUException);
    EXPECT_EQ(subject, "a=1");
}

} // namespace

#include "data/parsers/FeedEntries.h"

#include <QByteArrayView>
#include <cstring>
#include <vector>

namespace tavik {

namespace {

bool endsMarkupName(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>' || c == '<';
}

const char *markupNameEnd(const char *at, const char *end)
{
    while (at < end && !endsMarkupName(*at))
        ++at;
    return at;
}

// Just past the first `close` at or after `at`, else `end`: an unclosed
// comment or section runs to the end of the bytes.
const char *pastClose(const char *at, const char *end, QByteArrayView close)
{
    const qsizetype found = QByteArrayView(at, end - at).indexOf(close);
    return found < 0 ? end : at + found + close.size();
}

// Past a declaration that begins at `at` ("<!"): a document type
// declaration with its internal subset, whose entity values may hold ">"
// and "]" and whose comments may hold quotes; any other to its first ">".
const char *pastDeclaration(const char *at, const char *end, bool mayBeDoctype)
{
    if (!mayBeDoctype || !QByteArrayView(at, end - at).startsWith("<!DOCTYPE"))
        return pastClose(at, end, ">");
    int brackets = 0;
    char quote = 0;
    for (const char *c = at + 9; c < end; ++c) {
        if (quote != 0) {
            if (*c == quote)
                quote = 0;
        } else if (*c == '"' || *c == '\'') {
            quote = *c;
        } else if (*c == '[') {
            ++brackets;
        } else if (*c == ']') {
            brackets -= brackets > 0;
        } else if (brackets > 0 && QByteArrayView(c, end - c).startsWith("<!--")) {
            c = pastClose(c + 4, end, "-->") - 1;
        } else if (*c == '>' && brackets == 0) {
            return c + 1;
        }
    }
    return end;
}

} // namespace

FeedEntries FeedEntries::find(const QByteArray &bytes)
{
    FeedEntries found;
    const char *const begin = bytes.constData();
    const char *const end = begin + bytes.size();
    // The names of the open elements, the document element first.
    std::vector<QByteArrayView> open;
    const char *at = begin;
    while (at < end) {
        const auto *lt = static_cast<const char *>(std::memchr(at, '<', size_t(end - at)));
        if (lt == nullptr)
            break;
        const QByteArrayView rest(lt, end - lt);
        if (rest.startsWith("<!--")) {
            at = pastClose(lt + 4, end, "-->");
        } else if (rest.startsWith("<![CDATA[")) {
            at = pastClose(lt + 9, end, "]]>");
        } else if (rest.startsWith("<?")) {
            at = pastClose(lt + 2, end, "?>");
        } else if (rest.startsWith("<!")) {
            at = pastDeclaration(lt, end, found.rootTagEnd < 0);
        } else if (rest.startsWith("</")) {
            const char *const nameEnd = markupNameEnd(lt + 2, end);
            const QByteArrayView name(lt + 2, nameEnd - (lt + 2));
            if (!open.empty() && open.back() == name)
                open.pop_back();
            else if (open.size() > 1 && open[1] == name)
                open.resize(1);
            if (found.rootTagEnd >= 0 && open.empty())
                break; // the document element ended: nothing after it counts
            at = nameEnd;
        } else {
            const char *const nameStart = lt + 1;
            const char *const nameEnd = markupNameEnd(nameStart, end);
            if (nameEnd == nameStart) {
                at = nameStart;
                continue;
            }
            // To the tag's ">", over quoted values. A "<" breaks the tag:
            // what follows is read as markup of its own.
            const char *gt = nullptr;
            const char *c = nameEnd;
            for (char quote = 0; c < end && *c != '<'; ++c) {
                if (quote != 0) {
                    quote = *c == quote ? 0 : quote;
                } else if (*c == '"' || *c == '\'') {
                    quote = *c;
                } else if (*c == '>') {
                    gt = c;
                    break;
                }
            }
            if (gt == nullptr) {
                at = c;
                continue;
            }
            const QByteArrayView name(nameStart, nameEnd - nameStart);
            const bool empty = gt[-1] == '/';
            if (open.empty()) {
                found.rootTagEnd = gt + 1 - begin;
                found.rootName = name.toByteArray();
                if (empty)
                    break;
            } else if (open.size() == 1 && name == "entry") {
                found.starts.append(lt - begin);
            }
            if (!empty)
                open.push_back(name);
            at = gt + 1;
        }
    }
    return found;
}

} // namespace tavik

#pragma once

#include <QString>

namespace tavik {

// The result of the tag flattening rule in time linear in the text:
//
//   walk the text; for each tag found ("<" up to the next ">", searching on
//   from the ">" of the previous tag), replace every occurrence of that tag
//   in the result so far by one blank.
//
// Taken literally that is one scan of the whole text per tag. The rule has
// consequences a shortcut must keep: an earlier replacement can remove a
// later tag's occurrence ("<b> <a<b>" gives "  <a "), and the blank it leaves
// can complete a later tag across what used to be a ">" ("<x> <q <x>z>
// <q  z>" gives five blanks). So each ">" of the text is followed through the
// steps: it disappears at the first step whose tag ends the text that reaches
// back to the previous ">" still standing, which depends on when that one
// disappeared. Walking the ">"s from left to right with a stack of those
// removed (latest step on top) answers that once per ">"; tags are compared
// by polynomial hashes with a base drawn per process.
QString flattenTagsInOnePass(const QString &text);

} // namespace tavik

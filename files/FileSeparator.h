#pragma once
// The decimal separator of a number file (parameter set, step-test record,
// data log), decided from the file itself. A file carries the separator of
// the desktop that wrote it, so a class's files come with points and commas
// alike. Numbers are separated by blanks and no key holds a point or a comma,
// so a file's separator is whichever of the two its number fields use; a file
// that uses both is refused, naming the line where the second one appears.

#include <string_view>

#include "engine/NumberText.h"

namespace pidlab {

// The separator the number fields of text use: '.' or ','. A number field is
// a token that begins like a number (a digit, a sign, a point or a comma);
// keys and words begin with a letter and play no part. A file whose numbers
// are all whole (or that holds none) reads alike with either separator and
// gives `fallback`, the operator's. Fails with
//   "line 7: '0,5' has a decimal comma, but line 2 has a decimal point ('0.1'); a file uses one"
// for a file that mixes them, also within one token ("1.000,5").
Parsed<char> FileDecimalSeparator(std::string_view text, char fallback);

}  // namespace pidlab

#pragma once

class QLineEdit;

namespace platform {

// Limits what the user types or pastes into a one-line field to maxChars characters (code
// points): an insertion, taken where it really happens, is cut to fit at a character
// boundary and at its first CR or LF; a longer text already there stays and deletions always
// work. Text the program sets is never cut (unlike setMaxLength).
void limitTyping(QLineEdit* edit, int maxChars);

// A one-line field without a length limit still cuts pasted text at its first CR or LF.
void cutPastedLines(QLineEdit* edit);

} // namespace platform

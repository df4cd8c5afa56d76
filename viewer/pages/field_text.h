// Field values as text: decoded by the transaction's character sets, and in
// the one-line form every single-line view uses.
#pragma once

#include <QString>
#include <string>
#include <string_view>

// Whether a DCS value (Type-1 field 1.015: "index US name US version" per
// subfield) names UTF-8 among the transaction's character sets: a name
// "UTF-8" (any case, with or without the hyphen) or the index 003.
bool CharacterSetsNameUtf8(std::string_view dcs);

// The decoding of the transaction open: UTF-8 when its DCS names UTF-8,
// otherwise one character per byte (Latin-1). Set after every read and edit.
void SetFieldTextUtf8(bool utf8);
bool FieldTextIsUtf8();

// A field value as text. Bytes that are not valid UTF-8 are read one
// character per byte even in UTF-8 mode, so nothing is lost from sight.
QString FieldTextFromBytes(std::string_view bytes);
// The reverse, for a value typed in: UTF-8 in UTF-8 mode, otherwise the low
// eight bits of each character.
std::string FieldTextToBytes(const QString& text);

// The one-line form: the separators as <FS> <GS> <RS> <US> (as the
// command-line dump writes them), other control characters as \xHH.
QString OneLineFieldText(const QString& text);
// The separators back from their marks, for a one-line value typed in.
QString FieldTextFromOneLine(const QString& text);

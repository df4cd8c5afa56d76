// XML transaction reader: fills the engine's record model from an ANSI/NIST-ITL
// transaction in the XML encoding. Plain C++ (pugixml DOM), no GUI.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "nist_engine.h"

// ---- Entry points for programs
// Parse the file (or the bytes) and read the transaction into the engine.
// Returns 1 on success. Returns 0 when the file cannot be opened or is not
// well-formed XML; parseError then holds a one-message text (offset, line,
// column and the parser's description) and the engine is left untouched.
int ReadXMLnistFileFromPath(const std::string& path, std::string& parseError);
int ReadXMLnistFileFromMemory(const void* data, std::size_t size, std::string& parseError);

// ---- Reading without touching the engine (any thread, several at once)
// Reads the package elements below root into a transaction of its own.
// `control` may stop the read between package elements (see NistReadControl).
NistTransaction NistReadXml(pugi::xml_node root, const NistLimits& limits, const NistReadControl& control = {});
// Parses and reads a document; false with parseError set when it is not
// well-formed XML.
bool NistReadXmlDocument(const void* data, std::size_t size, const NistLimits& limits, NistTransaction& out,
                         std::string& parseError, const NistReadControl& control = {});

// ---- The reader proper
// Resets the engine, reads every recognised package element below root (the
// document element; may be empty), sets typeNrecord for each type read and
// reports "ReadXMLnistFile END" as a notice. mode has no effect.
void ReadXMLnistFile(pugi::xml_node root, int mode = -1);

// One reader per package element type; an empty node does nothing. Types 3, 5
// and 6 have no package element in the XML encoding.
void ReadXMLrecord1(pugi::xml_node package);
void ReadXMLrecord2(pugi::xml_node package);
void ReadXMLrecord4(pugi::xml_node package);
void ReadXMLrecord7(pugi::xml_node package);
void ReadXMLrecord8(pugi::xml_node package);
void ReadXMLrecord9(pugi::xml_node package);
void ReadXMLrecord10(pugi::xml_node package);
void ReadXMLrecord11(pugi::xml_node package);
void ReadXMLrecord12(pugi::xml_node package);
void ReadXMLrecord13(pugi::xml_node package);
void ReadXMLrecord14(pugi::xml_node package);
void ReadXMLrecord15(pugi::xml_node package);
void ReadXMLrecord16(pugi::xml_node package);
void ReadXMLrecord17(pugi::xml_node package);
void ReadXMLrecord18(pugi::xml_node package);
void ReadXMLrecord19(pugi::xml_node package);
void ReadXMLrecord20(pugi::xml_node package);
void ReadXMLrecord21(pugi::xml_node package);
void ReadXMLrecord22(pugi::xml_node package);
void ReadXMLrecord98(pugi::xml_node package);
void ReadXMLrecord99(pugi::xml_node package);

// The reader of any type that has a package element (the family entry behind
// ReadXMLrecordN); other numbers do nothing.
void ReadXMLrecordOfType(int type, pugi::xml_node package);

// Package element name of a record type ("itl:PackageInformationRecord" …),
// nullptr for types without one.
const char* XmlPackageElementName(int type);

// ---- Helpers, exposed for the tests
// Strict RFC 4648 Base64 (standard alphabet, '=' padding required); blanks,
// tabs and line breaks between characters are allowed. Returns false on any
// other character, on a bad length or on misplaced padding.
bool XmlBase64Decode(std::string_view text, std::string& bytes);

// UTF-8 text to 8-bit Latin-1 bytes: characters above U+00FF and malformed
// sequences become '?'.
std::string XmlUtf8ToLatin1(std::string_view text);

// Includes Irrlicht 1.8's headers in a C++20 build.
//
// irrXML.h declares constructors with template arguments (`xmlChar<T>()`), which C++20 no longer
// parses. Nothing of ours uses Irrlicht's XML reader, so its declarations are given here in the
// form the other headers need (names of types only) and irrXML.h itself is kept out.
#pragma once

#define __IRR_XML_H_INCLUDED__

#include <irrTypes.h>

namespace irr {
namespace io {
enum ETEXT_FORMAT { ETF_ASCII, ETF_UTF8, ETF_UTF16_BE, ETF_UTF16_LE, ETF_UTF32_BE, ETF_UTF32_LE };
enum EXML_NODE {
    EXN_NONE,
    EXN_ELEMENT,
    EXN_ELEMENT_END,
    EXN_TEXT,
    EXN_COMMENT,
    EXN_CDATA,
    EXN_UNKNOWN
};
class IFileReadCallBack;
class IXMLBase {};
template <class char_type, class super_class>
class IIrrXMLReader;
template <class T>
struct xmlChar;
typedef xmlChar<unsigned short> char16;
typedef xmlChar<unsigned int> char32;
typedef IIrrXMLReader<char, IXMLBase> IrrXMLReader;
typedef IIrrXMLReader<char16, IXMLBase> IrrXMLReaderUTF16;
typedef IIrrXMLReader<char32, IXMLBase> IrrXMLReaderUTF32;
}  // namespace io
}  // namespace irr

#include <irrlicht.h>

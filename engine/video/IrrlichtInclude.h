// The engine's way to include Irrlicht 1.8 (platform layers only; never game code).
//
// irrXML.h names constructors with template ids (xmlChar<T>()), which C++20 rejects. The
// engine never uses the library's XML reader, so the declarations the other headers need from
// that file are given here and the file itself is kept out.
#pragma once

#ifndef __IRR_XML_H_INCLUDED__
#define __IRR_XML_H_INCLUDED__
#include <stdio.h>

#include <IrrCompileConfig.h>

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
class IFileReadCallBack {
public:
    virtual ~IFileReadCallBack() {}
    virtual int read(void* buffer, int sizeToRead) = 0;
    virtual long getSize() const = 0;
};
class IXMLBase {};
template <class char_type, class super_class>
class IIrrXMLReader;
}  // namespace io
}  // namespace irr
#endif

#include <irrlicht.h>

#pragma once

#include <cstddef>

// Scintilla's interface for filling a document that no view shows (its
// ILoader.h, which Debian does not install): three virtual functions, in
// this order. Outside any namespace, as Scintilla declares it.
class ILoader {
public:
    virtual int Release() = 0;
    virtual int AddData(const char *data, std::ptrdiff_t length) = 0;
    virtual void *ConvertToDocument() = 0;

protected:
    ~ILoader() = default;
};

#pragma once
// A shared library loaded by full path whose every listed name must resolve.
#include <QString>
#include <initializer_list>
#include <vector>

struct TSymbol {
    const char* Name;
    void** Slot;  // receives the address; cleared again when the library is refused or unloaded
};

class TDynamicLibrary {
public:
    TDynamicLibrary() = default;
    ~TDynamicLibrary() { Unload(); }
    TDynamicLibrary(const TDynamicLibrary&) = delete;
    TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;

    // Loading a library that is already loaded reports success. A missing file or a missing
    // name fails; after a missing name the library is unloaded again.
    bool Load(const QString& path, std::initializer_list<TSymbol> symbols);
    // Unloading a library that is not loaded does nothing.
    void Unload();
    bool Loaded() const { return m_handle != nullptr; }
    void* Handle() const { return m_handle; }
    // Why the last Load failed (the loader's text, or the missing name).
    const QString& ErrorText() const { return m_error; }

private:
    void* m_handle = nullptr;
    std::vector<TSymbol> m_symbols;  // slots to clear on unload
    QString m_error;
};

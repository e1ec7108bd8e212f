// Resources by id: the program's string table, menus, help tables and
// bitmaps, compiled into the program. A resource library stands for the
// place resources come from; the user resource library of the application
// is the program itself.
#pragma once

#include "istring.hpp"

#include <vector>

class QPixmap;
class ResourceLibrary;
struct ResourceMenu;
struct ResourceHelpTableEntry;
struct ResourceHelpSubTableEntry;

class IResourceLibrary {
public:
    // The program's own resources.
    IResourceLibrary();
    // Resources from another source (tests); the source must outlive it.
    explicit IResourceLibrary(const ResourceLibrary& source)
        : source_(&source)
    {
    }

    // The text of string n, or empty when there is none.
    IString loadString(unsigned long id) const;
    bool hasString(unsigned long id) const;
    // The picture of bitmap n; an empty pixmap when there is none.
    QPixmap loadBitmap(unsigned long id) const;
    bool hasBitmap(unsigned long id) const;
    QPixmap loadIcon(unsigned long id) const;
    // None when there is no such resource.
    const ResourceMenu* loadMenu(unsigned long id) const;
    const std::vector<ResourceHelpTableEntry>* helpTable(unsigned long id) const;
    const std::vector<ResourceHelpSubTableEntry>* helpSubTable(unsigned long id) const;

    const ResourceLibrary& source() const { return *source_; }

private:
    const ResourceLibrary* source_;
};

class IResourceId {
public:
    // An id in the application's user resource library.
    IResourceId(unsigned long id);
    IResourceId(unsigned long id, const IResourceLibrary& library)
        : id_(id)
        , library_(&library)
    {
    }
    unsigned long id() const { return id_; }
    const IResourceLibrary& resourceLibrary() const { return *library_; }
    operator unsigned long() const { return id_; }

private:
    unsigned long id_;
    const IResourceLibrary* library_;
};

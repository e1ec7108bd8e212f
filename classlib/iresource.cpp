/*
 * Answers resource lookups by id from a ResourceLibrary source. A missing string becomes an empty
 * IString and a null image an empty QPixmap, while menus and help tables pass through as pointers
 * that are null when absent.
 */
#include "iresource.hpp"

#include "iapplication.hpp"
#include "resourcelibrary.hpp"

#include <QPixmap>

IResourceLibrary::IResourceLibrary()
    : source_(&ResourceLibrary::program())
{
}

IString IResourceLibrary::loadString(unsigned long id) const
{
    const std::string* text = source_->string(id);
    return text ? IString(*text) : IString();
}

bool IResourceLibrary::hasString(unsigned long id) const
{
    return source_->string(id) != nullptr;
}

QPixmap IResourceLibrary::loadBitmap(unsigned long id) const
{
    QImage image = source_->bitmap(id);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

bool IResourceLibrary::hasBitmap(unsigned long id) const
{
    // Decided from the bitmap's path alone, without loading the image.
    return !source_->bitmapPath(id).isEmpty();
}

QPixmap IResourceLibrary::loadIcon(unsigned long id) const
{
    QImage image = source_->icon(id);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

const ResourceMenu* IResourceLibrary::loadMenu(unsigned long id) const
{
    return source_->menu(id);
}

const std::vector<ResourceHelpTableEntry>* IResourceLibrary::helpTable(unsigned long id) const
{
    return source_->helpTable(id);
}

const std::vector<ResourceHelpSubTableEntry>* IResourceLibrary::helpSubTable(unsigned long id) const
{
    return source_->helpSubTable(id);
}

// The library is taken from the current application when the id is made.
IResourceId::IResourceId(unsigned long id)
    : id_(id)
    , library_(&IApplication::current().userResourceLibrary())
{
}

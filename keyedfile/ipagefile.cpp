/*
 * Page records bound to one unique index on the title. The constructor registers that index before
 * calling completeOpening last, and makeKey builds the key that index stores. recordToFields and
 * fieldsToRecord copy the public fields to and from the record bytes at the PageRecordLayout
 * offsets.
 */
#include "ipagefile.hpp"

#include "lebytes.hpp"

#include <algorithm>

void makeRecordNumberKey(unsigned char* key, std::int32_t recordNumber)
{
    // Flipping the top bit makes unsigned byte order follow signed order: -1 gives 7F FF FF FF and
    // 0 gives 80 00 00 00, so -1 sorts before 0.
    const std::uint32_t value = static_cast<std::uint32_t>(recordNumber) ^ 0x80000000U;
    key[0] = static_cast<unsigned char>(value >> 24);
    key[1] = static_cast<unsigned char>((value >> 16) & 0xFF);
    key[2] = static_cast<unsigned char>((value >> 8) & 0xFF);
    key[3] = static_cast<unsigned char>(value & 0xFF);
}

IPageFile::IPageFile(const char* dataFileName, const char* indexFile, int mode)
    : IKeyedFile(dataFileName, recordDataSize, openAtOnce)
{
    indexFileName = indexFile;
    indexes[0] = new IIndexFile(indexFileName.c_str(), titleKeySize, 1);
    indexNames[0] = "A";
    keyBuffer.assign(titleKeySize, 0);
    indexCount = 1;
    completeOpening(mode);
}

IPageFile::IPageFile(int mode)
    : IPageFile("MIDIPAGE.PGE", "MIDIPAGE.PGI", mode)
{
}

IPageFile::~IPageFile()
{
    closeFiles();
}

void IPageFile::makeKey(int indexNumber, std::int32_t recordNumber)
{
    // The buffer is cleared first, so a title shorter than the field leaves zero bytes after it in
    // the key.
    std::fill(keyBuffer.begin(), keyBuffer.end(), 0);
    if (indexNumber == 0) {
        std::memcpy(keyBuffer.data(), pageTitle, strnlen(pageTitle, sizeof pageTitle));
    } else {
        makeRecordNumberKey(keyBuffer.data(), recordNumber);
    }
}

void IPageFile::clearFields()
{
    // Unpacking an all-zero record sets every number field to zero and leaves the title empty.
    const unsigned char zeros[recordDataSize] = {};
    recordToFields(zeros);
}

int IPageFile::recordToFields(const unsigned char* data)
{
    using Layout = PageRecordLayout;
    std::memcpy(pageTitle, data + Layout::pageTitle.offset, sizeof pageTitle);
    octave = lebytes::get(data, Layout::octave);
    volume = lebytes::get(data, Layout::volume);
    controllerRow = lebytes::get(data, Layout::controllerRow);
    controllerValue = lebytes::get(data, Layout::controllerValue);
    return 0;
}

void IPageFile::fieldsToRecord(unsigned char* data)
{
    using Layout = PageRecordLayout;
    std::memcpy(data + Layout::pageTitle.offset, pageTitle, sizeof pageTitle);
    lebytes::put(data, Layout::octave, octave);
    lebytes::put(data, Layout::volume, volume);
    lebytes::put(data, Layout::controllerRow, controllerRow);
    lebytes::put(data, Layout::controllerValue, controllerValue);
}

void IPageFile::initHeader() { }

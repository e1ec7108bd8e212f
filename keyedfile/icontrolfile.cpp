/*
 * Converts control records between their 109-byte layout and the public fields, and builds the
 * keys of the two unique indexes. The constructor hands the data file to the base with openAtOnce.
 * It then opens index A, which opens or creates the index file. Index B borrows A's handle and
 * writes its own descriptor only when A created the file. completeOpening runs last, once both
 * indexes are in place. recordToFields rejects any record whose number is no control number, while
 * clearFields loads zeros through loadFields and so skips that check.
 */
#include "icontrolfile.hpp"

#include "lebytes.hpp"

#include <algorithm>
#include <cstring>

IControlFile::IControlFile(const char* dataFileName, const char* indexFile, int mode)
    : IKeyedFile(dataFileName, recordDataSize, openAtOnce)
{
    indexFileName = indexFile;
    // Index A keys on the 4-byte number field, compared in full (flag 1).
    indexes[0] = new IIndexFile(indexFileName.c_str(), numberKeySize, 1);
    indexNames[0] = "A";
    // Index number 1 puts B's descriptor at header offset 22, after A's.
    indexes[1] = new IIndexFile(
        indexFileName.c_str(), titleKeySize, 1, indexes[0]->fileHandle(), 1, indexes[0]->wasCreated());
    indexNames[1] = "B";
    // The buffer has the size of the longer key (31 bytes), so either key fits.
    keyBuffer.assign(titleKeySize, 0);
    indexCount = 2;
    completeOpening(mode);
}

IControlFile::IControlFile(int mode)
    : IControlFile("MIDIBYTE.BYT", "MIDIBYTE.BYI", mode)
{
}

IControlFile::~IControlFile()
{
    closeFiles();
}

void IControlFile::makeKey(int indexNumber, std::int32_t recordNumber)
{
    // Zeroing first pads a shorter text the way the zero-padded fields are. For example, title
    // "Vol" becomes 'V','o','l' followed by 28 zeros.
    std::fill(keyBuffer.begin(), keyBuffer.end(), 0);
    if (indexNumber == 0) {
        // strnlen is bounded by the field size, so a field without a NUL copies at most 4 bytes
        // and stays within the buffer.
        std::memcpy(keyBuffer.data(), controlNumber, strnlen(controlNumber, sizeof controlNumber));
    } else if (indexNumber == 1) {
        std::memcpy(keyBuffer.data(), controlTitle, strnlen(controlTitle, sizeof controlTitle));
    } else {
        makeRecordNumberKey(keyBuffer.data(), recordNumber);
    }
}

void IControlFile::clearFields()
{
    // An all-zero record has an empty number, which recordToFields would reject, so it goes
    // straight to loadFields.
    const unsigned char zeros[recordDataSize] = {};
    loadFields(zeros);
}

bool IControlFile::isControlNumber(const char* number)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // This reads four bytes, so the argument needs at least four. "042" passes. "000" is rejected
    // by the strncmp, "42" fails on number[2], and "1234" fails because number[3] is no NUL.
    return digit(number[0]) && digit(number[1]) && digit(number[2]) && number[3] == '\0'
        && std::strncmp(number, "000", 3) != 0;
}

int IControlFile::recordToFields(const unsigned char* data)
{
    // A record without a control number of three digits, 001 to 999, is no
    // control: zeros a file system left at the end of the file after a power
    // cut, or other damage.
    if (!isControlNumber(reinterpret_cast<const char*>(data + ControlRecordLayout::controlNumber.offset))) {
        return -1;
    }
    loadFields(data);
    return 0;
}

void IControlFile::loadFields(const unsigned char* data)
{
    using Layout = ControlRecordLayout;
    std::memcpy(controlNumber, data + Layout::controlNumber.offset, sizeof controlNumber);
    std::memcpy(controlTitle, data + Layout::controlTitle.offset, sizeof controlTitle);
    std::memcpy(sysExBytes, data + Layout::sysExBytes.offset, sizeof sysExBytes);
    // The flags are copied as raw bytes; only 'Y' means yes.
    is14Bit = static_cast<char>(data[Layout::is14Bit.offset]);
    isSlider = static_cast<char>(data[Layout::isSlider.offset]);
    range1 = lebytes::get(data, Layout::range1);
    range2 = lebytes::get(data, Layout::range2);
    sliderValue = lebytes::get(data, Layout::sliderValue);
}

// This mirrors loadFields field for field. Because the fields have no gaps, all 109 bytes of the
// data are written.
void IControlFile::fieldsToRecord(unsigned char* data)
{
    using Layout = ControlRecordLayout;
    std::memcpy(data + Layout::controlNumber.offset, controlNumber, sizeof controlNumber);
    std::memcpy(data + Layout::controlTitle.offset, controlTitle, sizeof controlTitle);
    std::memcpy(data + Layout::sysExBytes.offset, sysExBytes, sizeof sysExBytes);
    data[Layout::is14Bit.offset] = static_cast<unsigned char>(is14Bit);
    data[Layout::isSlider.offset] = static_cast<unsigned char>(isSlider);
    lebytes::put(data, Layout::range1, range1);
    lebytes::put(data, Layout::range2, range2);
    lebytes::put(data, Layout::sliderValue, sliderValue);
}

// Control files keep nothing of their own in the header.
void IControlFile::initHeader() { }

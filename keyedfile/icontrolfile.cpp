#include "icontrolfile.hpp"

#include "lebytes.hpp"

#include <algorithm>
#include <cstring>

IControlFile::IControlFile(const char* dataFileName, const char* indexFile, int mode)
    : IKeyedFile(dataFileName, recordDataSize, openAtOnce)
{
    indexFileName = indexFile;
    indexes[0] = new IIndexFile(indexFileName.c_str(), numberKeySize, 1);
    indexNames[0] = "A";
    indexes[1] = new IIndexFile(
        indexFileName.c_str(), titleKeySize, 1, indexes[0]->fileHandle(), 1, indexes[0]->wasCreated());
    indexNames[1] = "B";
    keyBuffer.assign(titleKeySize, 0);
    indexCount = 2;
    completeOpening(mode);
}

IControlFile::IControlFile(int mode)
    : IControlFile("MIDIBYTE.BYT", "MIDIBYTE.BYI", mode)
{
}

IControlFile::~IControlFile() = default;

void IControlFile::makeKey(int indexNumber, std::int32_t recordNumber)
{
    std::fill(keyBuffer.begin(), keyBuffer.end(), 0);
    if (indexNumber == 0) {
        std::memcpy(keyBuffer.data(), controlNumber, strnlen(controlNumber, sizeof controlNumber));
    } else if (indexNumber == 1) {
        std::memcpy(keyBuffer.data(), controlTitle, strnlen(controlTitle, sizeof controlTitle));
    } else {
        makeRecordNumberKey(keyBuffer.data(), recordNumber);
    }
}

void IControlFile::clearFields()
{
    const unsigned char zeros[recordDataSize] = {};
    recordToFields(zeros);
}

int IControlFile::recordToFields(const unsigned char* data)
{
    std::memcpy(controlNumber, data, sizeof controlNumber);
    std::memcpy(controlTitle, data + 4, sizeof controlTitle);
    std::memcpy(sysExBytes, data + 35, sizeof sysExBytes);
    is14Bit = static_cast<char>(data[95]);
    isSlider = static_cast<char>(data[96]);
    range1 = lebytes::get32(data + 97);
    range2 = lebytes::get32(data + 101);
    sliderValue = lebytes::get32(data + 105);
    return 0;
}

void IControlFile::fieldsToRecord(unsigned char* data)
{
    std::memcpy(data, controlNumber, sizeof controlNumber);
    std::memcpy(data + 4, controlTitle, sizeof controlTitle);
    std::memcpy(data + 35, sysExBytes, sizeof sysExBytes);
    data[95] = static_cast<unsigned char>(is14Bit);
    data[96] = static_cast<unsigned char>(isSlider);
    lebytes::put32(data + 97, range1);
    lebytes::put32(data + 101, range2);
    lebytes::put32(data + 105, sliderValue);
}

void IControlFile::initHeader() { }

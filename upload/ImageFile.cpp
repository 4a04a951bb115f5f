#include "upload/ImageFile.h"

#include <QFile>
#include <QFileInfo>

LoadedImage loadImageFile(std::span<uint8_t> buffer)
{
    const QFileInfo info(QString::fromLatin1(ImageFileName));
    if (!info.exists())
        return {ImageFileFault::Missing};
    if (!info.isFile())
        return {ImageFileFault::Unreadable};
    const qint64 size = info.size();
    if (size > static_cast<qint64>(buffer.size()))
        return {ImageFileFault::TooLarge};

    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {ImageFileFault::Unreadable};
    // A file that shrank since its size was taken reads short.
    if (file.read(reinterpret_cast<char*>(buffer.data()), size) != size)
        return {ImageFileFault::Unreadable};
    return {ImageFileFault::None, static_cast<int32_t>(size)};
}

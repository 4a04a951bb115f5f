// A sample image in the current folder under the name the tools load by default:
// whole pages of varied bytes and an optional short tail, for the screenshot programs.
#pragma once

#include "upload/ImageFile.h"

#include <QByteArray>
#include <QFile>

inline bool writeSampleImage(int pages, int tail = 0)
{
    QByteArray image(static_cast<qsizetype>(pages * PageSize + tail), '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>((i * 151 + i / 7) & 0xFF);
    QFile file(QString::fromLatin1(ImageFileName));
    return file.open(QIODevice::WriteOnly) && file.write(image) == image.size();
}

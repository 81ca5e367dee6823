#pragma once

#include "fixtures/DemoBase.h"

// The benchmarks' base: images in Images/, letters spread over Letters/2001…,
// every other one named by a row, so that half of the files go.
inline BaseSpec HalfNamedBase(int images, int letters, int letterYears)
{
    BaseSpec spec;
    for (int i = 0; i < images; ++i) {
        const QByteArray name = "IMG" + QByteArray::number(i).rightJustified(6, '0') + ".JPG";
        spec.files.append("Images/" + name);
        if (i % 2 == 0)
            spec.images.append(QString::fromLatin1(name));
    }
    for (int i = 0; i < letters; ++i) {
        const QByteArray name = "L" + QByteArray::number(i).rightJustified(6, '0') + ".doc";
        spec.files.append("Letters/" + QByteArray::number(2001 + i % letterYears) + '/' + name);
        if (i % 2 == 0)
            spec.letters.append(QString::fromLatin1(name));
    }
    return spec;
}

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

// A base shaped as a practice's after years, every other file named by a row:
// letters filed by year and month (Letters/2004/01 … Letters/2026/12, 276
// folders, by default), images directly in Images/ and, one in ten, in sub-folders of it
// (Images/Scans/2004 …), which no walk examines, so that they stay. goes
// receives the files that a purge of the images and letters disposes of.
inline BaseSpec FiledHalfNamedBase(int files, QList<QByteArray> *goes = nullptr, int years = 23)
{
    constexpr int kFirstYear = 2004;
    BaseSpec spec;
    const int images = files / 2;
    for (int i = 0; i < images; ++i) {
        const QByteArray name = "IMG" + QByteArray::number(i).rightJustified(7, '0') + ".JPG";
        const bool filedAway = (i / 2) % 10 == 4;
        const QByteArray path =
            filedAway
                ? "Images/Scans/" + QByteArray::number(kFirstYear + (i / 10) % years) + '/' + name
                : "Images/" + name;
        spec.files.append(path);
        if (i % 2 == 0)
            spec.images.append(QString::fromLatin1(name));
        else if (goes && !filedAway)
            goes->append(path);
    }
    for (int i = 0; i < files - images; ++i) {
        const QByteArray name = "L" + QByteArray::number(i).rightJustified(7, '0') + ".doc";
        // Pairs share a month, so that every month holds letters of both kinds.
        const int month = (i / 2) % (years * 12);
        const QByteArray path = "Letters/" + QByteArray::number(kFirstYear + month / 12) + '/' +
                                QByteArray::number(month % 12 + 1).rightJustified(2, '0') + '/' +
                                name;
        spec.files.append(path);
        if (i % 2 == 0)
            spec.letters.append(QString::fromLatin1(name));
        else if (goes)
            goes->append(path);
    }
    return spec;
}

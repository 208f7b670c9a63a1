#pragma once
// Where the user guide's web page is: beside the program in an install tree
// (any prefix), in the build tree the program was built in, or where the
// package puts it.

#include <QString>

// The first of those that exists, for a program in `program_dir`; the
// package's place `installed` when none does.
QString FindGuide(const QString& program_dir, const QString& installed);

/*
 * Gives the static list of font directories its storage, initially empty.
 */
#include "folira/pdfium/folira.h"

QStringList Folira::fontPaths;

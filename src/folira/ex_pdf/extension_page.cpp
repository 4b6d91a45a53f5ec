/*
 * Holds a page's stored id, number and size; the key is built from the id alone, so renumbering
 * leaves it unchanged.
 */
#include "folira/ex_pdf/extension_page.h"

#include <stdexcept>

ExtensionPage::ExtensionPage(QString id, int pageNumber, double width, double height)
    : _id(std::move(id)), _pageNumber(pageNumber), _width(width), _height(height) {}

PdfPageRotation ExtensionPage::rotation() const {
  throw std::logic_error("rotation is not implemented for extension pages");
}

QString ExtensionPage::stablePageKey() const { return QStringLiteral("ex:") + id(); }

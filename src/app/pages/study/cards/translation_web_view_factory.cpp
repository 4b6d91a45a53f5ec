/*
 * Keeps one factory for the whole program; install replaces it, and installed returns a reference
 * to it.
 */
#include "pages/study/cards/translation_web_view_factory.h"

namespace translation_web_view_factory {

namespace {

Factory& slot() {
  static Factory factory;
  return factory;
}

}  // namespace

void install(Factory factory) { slot() = std::move(factory); }

const Factory& installed() { return slot(); }

}  // namespace translation_web_view_factory

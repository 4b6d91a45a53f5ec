#pragma once

#include "database/models/e_pick_type.h"
#include "database/models/study_set.h"
#include "models/doc_card_with_detail.h"

#include <QColor>
#include <QString>
#include <QTransform>

#include <memory>

class AutoExtractStyleController;

// A new card of one extract content, neither stored nor placed: new ids,
// the set, the document, the colour, the type's default display style and
// the view matrix as the content's position. The caller adds the
// extract's pieces.
std::shared_ptr<DocCardWithDetail> newExtractCard(const StudySet& studySet, const QString& filePathName,
                                                  EPickType type, QRgb color,
                                                  const AutoExtractStyleController* styles,
                                                  const QTransform& view);

#pragma once

// Where an outline entry came from; stored by index.
enum class StudyDocumentOutlineSourceType { pdfEmbedded, userCreated };
inline constexpr int kStudyDocumentOutlineSourceTypeCount = 2;

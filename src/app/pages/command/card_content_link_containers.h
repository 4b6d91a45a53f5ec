#pragma once

#include "database/models/doc_card_content.h"

#include <QCoroTask>

#include <vector>

// The hyperlinks that lie inside a text extraction list the extraction as
// one of their containers. These calls put the extractions into the
// containers of their links, or take them out, all or nothing: on the first
// refusal the pairs done are changed back and the answer is false. False as
// well while no link store is registered and some pair is to change.
namespace card_content_link_containers {

QCoro::Task<bool> addAsync(std::vector<DocCardContent> contents);
QCoro::Task<bool> removeAsync(std::vector<DocCardContent> contents);

}  // namespace card_content_link_containers

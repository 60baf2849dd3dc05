/*
 * Gathers the `project` elements in one flat loop, without recursion.
 */
#include "list_walk.h"

namespace yrt {

std::vector<const XmlElement*> projectElements(const XmlDocument& document) {
    std::vector<const XmlElement*> projects;
    const XmlElement* node = document.root().firstChild();
    while (node != nullptr) {
        if (node->name() == "project") {
            projects.push_back(node);
        }
        // Goes on from a match too, so a `project` inside another is also listed.
        node = node->nextInDocumentOrder();
    }
    return projects;
}

} // namespace yrt

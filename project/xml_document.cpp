/*
 * Walks the element tree by its parent, child and sibling links, and manages the memory behind it.
 * Elements are carved out of growing blocks by newElement(), and clear() drops blocks and text
 * buffers together. Loading clears the document first, and again after a failure, so no half-built
 * tree remains.
 */
#include "xml_document.h"

#include "xml_parser.h"

#include <sys/mman.h>

#include <algorithm>

namespace yrt {

const XmlElement* XmlElement::nextInDocumentOrder() const {
    if (firstChild_ != nullptr) {
        return firstChild_;
    }
    const XmlElement* node = this;
    // Climbs until a node has a next sibling; running out of parents means the walk is over.
    while (node != nullptr && node->nextSibling_ == nullptr) {
        node = node->parent_;
    }
    return node != nullptr ? node->nextSibling_ : nullptr;
}

const XmlElement* XmlElement::firstChildNamed(std::string_view name) const {
    for (const XmlElement* child = firstChild_; child != nullptr; child = child->nextSibling_) {
        if (child->name() == name) {
            return child;
        }
    }
    return nullptr;
}

const XmlElement* XmlElement::nextSiblingNamed(std::string_view name) const {
    for (const XmlElement* sibling = nextSibling_; sibling != nullptr;
         sibling = sibling->nextSibling_) {
        if (sibling->name() == name) {
            return sibling;
        }
    }
    return nullptr;
}

XmlDocument::XmlDocument() = default;
XmlDocument::~XmlDocument() = default;

void XmlDocument::clear() {
    blocks_.clear();
    blockSize_ = 0;
    usedInLastBlock_ = 0;
    elementCount_ = 0;
    buffers_.clear();
    // The root is a member outside the blocks, so its links to the released elements must be reset
    // separately.
    root_ = XmlElement();
    loadError_ = LoadError();
}

// Blocks are released without running destructors.
static_assert(std::is_trivially_destructible_v<XmlElement>);
// A block starts on a page.
static_assert(alignof(XmlElement) <= 4096);

XmlElement* XmlDocument::newElement() {
    // Also true for an empty document, where both are 0. A full block is kept and another added,
    // 512 elements, then 1024, up to 65536, so existing elements never move.
    if (usedInLastBlock_ == blockSize_) {
        const std::size_t size =
            blockSize_ == 0 ? kFirstBlock : std::min(2 * blockSize_, kLargestBlock);
        ByteBuffer block(size * sizeof(XmlElement));
#if defined(MADV_POPULATE_WRITE)
        // Before Linux 5.14 this fails, and the pages come one fault at a time.
        madvise(block.data(), size * sizeof(XmlElement), MADV_POPULATE_WRITE);
#endif
        blocks_.push_back(std::move(block));
        blockSize_ = size;
        usedInLastBlock_ = 0;
    }
    ++elementCount_;
    char* place = blocks_.back().data() + usedInLastBlock_++ * sizeof(XmlElement);
    // The new element has null links; attaching it to the tree is left to the caller.
    return ::new (place) XmlElement();
}

bool XmlDocument::load(ByteBuffer bytes, const ReaderOptions& options) {
    clear();
    XmlParser parser(*this, options);
    if (parser.parse(std::move(bytes))) {
        return true;
    }
    // Held aside because clear() also resets loadError_.
    LoadError error = parser.takeError();
    clear();
    loadError_ = std::move(error);
    return false;
}

} // namespace yrt

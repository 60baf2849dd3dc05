#include "xml_document.h"

#include "xml_parser.h"

namespace yrt {

const XmlElement* XmlElement::nextInDocumentOrder() const {
    if (firstChild_ != nullptr) {
        return firstChild_;
    }
    const XmlElement* node = this;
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
    usedInLastBlock_ = kBlockSize;
    elementCount_ = 0;
    buffers_.clear();
    root_ = XmlElement();
    loadError_ = LoadError();
}

// Blocks are released without running destructors.
static_assert(std::is_trivially_destructible_v<XmlElement>);
static_assert(alignof(XmlElement) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

XmlElement* XmlDocument::newElement() {
    if (usedInLastBlock_ == kBlockSize) {
        blocks_.push_back(
            std::make_unique_for_overwrite<std::byte[]>(kBlockSize * sizeof(XmlElement)));
        usedInLastBlock_ = 0;
    }
    ++elementCount_;
    std::byte* place = blocks_.back().get() + usedInLastBlock_++ * sizeof(XmlElement);
    return ::new (place) XmlElement();
}

bool XmlDocument::load(ByteBuffer bytes, const ReaderOptions& options) {
    clear();
    XmlParser parser(*this, options);
    if (parser.parse(std::move(bytes))) {
        return true;
    }
    LoadError error = parser.takeError();
    clear();
    loadError_ = std::move(error);
    return false;
}

} // namespace yrt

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

XmlElement* XmlDocument::newElement() {
    if (usedInLastBlock_ == kBlockSize) {
        blocks_.push_back(std::make_unique<XmlElement[]>(kBlockSize));
        usedInLastBlock_ = 0;
    }
    ++elementCount_;
    return &blocks_.back()[usedInLastBlock_++];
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

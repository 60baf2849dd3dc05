#include "xml_document.h"

#include "xml_parser.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace yrt {

namespace {

// What may follow a name in a start tag: white space, ">" or "/>".
constexpr bool endsName(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>' || c == '/';
}

} // namespace

std::string_view XmlElement::name() const {
    if (name_ == nullptr) {
        return {};
    }
    const char* end = name_;
    while (!endsName(*end)) {
        ++end;
    }
    return {name_, static_cast<std::size_t>(end - name_)};
}

bool XmlElement::isNamed(std::string_view name) const {
    // Compared without measuring the name first, and never read past its
    // end: equal when it starts with the text and ends right after it.
    if (name_ == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name_[i] != name[i] || endsName(name_[i])) {
            return false;
        }
    }
    return endsName(name_[name.size()]);
}

std::string_view XmlElement::rawText() const {
    if (text_ == nullptr) {
        return {};
    }
    const auto* end = static_cast<const char*>(rawmemchr(text_, '<'));
    return {text_, static_cast<std::size_t>(end - text_)};
}

const XmlElement* XmlElement::nextSibling() const {
    if (parentDistance_ == 0) {
        return nullptr;
    }
    const XmlElement* next = this + subtreeSize_;
    return next->parent() == parent() ? next : nullptr;
}

const XmlElement* XmlElement::nextInDocumentOrder() const {
    if (parentDistance_ == 0) {
        return firstChild(); // the document node
    }
    const XmlElement* next = this + 1;
    return next->parentDistance_ != 0 ? next : nullptr; // else the end mark
}

const XmlElement* XmlElement::firstChildNamed(std::string_view name) const {
    for (const XmlElement* child = firstChild(); child != nullptr; child = child->nextSibling()) {
        if (child->isNamed(name)) {
            return child;
        }
    }
    return nullptr;
}

const XmlElement* XmlElement::nextSiblingNamed(std::string_view name) const {
    for (const XmlElement* sibling = nextSibling(); sibling != nullptr;
         sibling = sibling->nextSibling()) {
        if (sibling->isNamed(name)) {
            return sibling;
        }
    }
    return nullptr;
}

XmlDocument::XmlDocument() = default;
XmlDocument::~XmlDocument() = default;

void XmlDocument::clear() {
    elementMemory_.clear();
    elementCapacity_ = 0;
    populated_ = 0;
    elementCount_ = 0;
    names_.clear();
    buffers_.clear();
}

// The mapping is released without running destructors.
static_assert(std::is_trivially_destructible_v<XmlElement>);
static_assert(alignof(XmlElement) <= 4096);

std::uint32_t XmlDocument::addElement(std::uint32_t parent, std::string_view name) {
    // The document node, the elements and the end mark; distances and
    // subtree sizes are counted in 31 bits. So many elements would take
    // 48 GiB here.
    constexpr std::size_t kMostElements = (std::size_t{1} << 31) - 2;
    const std::size_t number = elementCapacity_ == 0 ? 0 : elementCount_ + 1;
    if (number + 1 >= elementCapacity_) { // room for this one and the end mark
        if (number >= kMostElements) {
            throw std::bad_alloc();
        }
        const std::size_t capacity = elementCapacity_ == 0 ? kFirstStep : 2 * elementCapacity_;
        elementMemory_.reserve(capacity * sizeof(XmlElement));
        elementCapacity_ = capacity;
    }
    if (number + 1 >= populated_) {
        const std::size_t step = std::min(std::max(populated_, kFirstStep), kLargestStep);
        elementMemory_.populate(populated_ * sizeof(XmlElement), step * sizeof(XmlElement));
        populated_ += step;
    }
    auto* element = ::new (elements() + number) XmlElement();
    if (!name.empty()) {
        const char* kept = names_.intern(name);
        element->name_ = kept != nullptr ? kept : name.data();
    }
    element->parentDistance_ = static_cast<std::uint32_t>(number - parent);
    if (number != 0) {
        ++elementCount_;
    }
    return static_cast<std::uint32_t>(number);
}

std::uint32_t XmlDocument::closeElement(std::uint32_t number) {
    // addElement keeps the count within the 31 bits.
    XmlElement& closed = elements()[number];
    closed.subtreeSize_ = static_cast<std::uint32_t>(elementCount_ + 1 - number) & 0x7fffffffU;
    return number - closed.parentDistance_;
}

void XmlDocument::finishElements() {
    closeElement(0);
    ::new (elements() + elementCount_ + 1) XmlElement(); // the end mark: no parent, no name
}

LoadResult XmlDocument::load(ByteBuffer bytes, const ReaderOptions& options,
                             ArrivingBytes* arriving) {
    // Nothing may write into the bytes once they may go: on the way out of
    // a throw the arrival is stopped.
    struct AbandonOnThrow {
        explicit AbandonOnThrow(ArrivingBytes* bytes) : arriving(bytes) {}
        ~AbandonOnThrow() {
            if (arriving != nullptr) {
                arriving->abandon();
            }
        }
        AbandonOnThrow(const AbandonOnThrow&) = delete;
        AbandonOnThrow& operator=(const AbandonOnThrow&) = delete;
        ArrivingBytes* arriving;
    } guard(arriving);
    clear();
    XmlParser parser(*this, options, arriving);
    LoadResult result = parser.parse(std::move(bytes));
    if (arriving != nullptr) {
        arriving->finish();
    }
    if (result) {
        finishElements();
    } else {
        clear();
    }
    return result;
}

} // namespace yrt

#include "xml/document.h"

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <new>
#include <string>

#include "errors/failure.h"
#include "xml/entities.h"
#include "xml/formatted_writer.h"
#include "xml/libxml2_settings.h"

namespace quarvel {

namespace {

struct ParserContextFree {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
using ParserContext = std::unique_ptr<xmlParserCtxt, ParserContextFree>;

// What the parse watches through the parser's SAX hooks: the entity lookups,
// counted and stopped once the budget is spent, and each entity found checked
// against the library's bounds before libxml2 expands it; and the comments
// and processing instructions, which libxml2 2.12 drops without a report when
// their node cannot be allocated.
struct ParseGuard {
  getEntitySAXFunc lookup;
  getParameterEntitySAXFunc parameterLookup;
  commentSAXFunc comment;
  processingInstructionSAXFunc instruction;
  long lookupsLeft;
  // Whether the parse notes why it fails (a document opened, not read back).
  bool noting;
  ReferenceCheck references;
  bool failed = false;
  bool outOfMemory = false;
};

// The SAX2 handlers' user data is the parser context.
ParseGuard& guardOf(void* user) {
  return *static_cast<ParseGuard*>(static_cast<xmlParserCtxtPtr>(user)->_private);
}

xmlEntityPtr stop(ParseGuard& guard, void* user) {
  guard.failed = true;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(user));
  return nullptr;
}

// Counts one reference against the budget; false, the parse stopped, once it
// is spent.
bool withinBudget(ParseGuard& guard, void* user) {
  if (--guard.lookupsLeft >= 0) return true;
  if (guard.noting) fail("more than %ld entity references", kEntityLookupBudget);
  stop(guard, user);
  return false;
}

xmlEntityPtr countedLookup(void* user, const xmlChar* name) {
  ParseGuard& guard = guardOf(user);
  if (!withinBudget(guard, user)) return nullptr;
  const xmlEntityPtr entity = guard.lookup(user, name);
  auto* context = static_cast<xmlParserCtxtPtr>(user);
  if (!entity || !guard.noting || !context->myDoc) return entity;
  try {
    if (!guard.references.admits(context->myDoc, entity, context->inSubset == 0))
      return stop(guard, user);
  } catch (const std::bad_alloc&) {
    guard.outOfMemory = true;
    return stop(guard, user);
  }
  return entity;
}

// References to parameter entities count against the same budget: some
// releases expand them in the document type without a bound of their own
// (2.12 spent seconds on a few kilobytes of nested ones).
xmlEntityPtr countedParameterLookup(void* user, const xmlChar* name) {
  ParseGuard& guard = guardOf(user);
  if (!withinBudget(guard, user)) return nullptr;
  return guard.parameterLookup(user, name);
}

// The node the SAX2 handler just made, if it reached the tree: the last child
// of where it goes, of that type. Null when it did not.
xmlNodePtr lastAdded(xmlParserCtxtPtr context, xmlElementType type) {
  if (!context->myDoc) return nullptr;
  xmlNodePtr parent = context->inSubset == 1
                          ? reinterpret_cast<xmlNodePtr>(context->myDoc->intSubset)
                      : context->node ? context->node
                                      : reinterpret_cast<xmlNodePtr>(context->myDoc);
  xmlNodePtr last = parent ? parent->last : nullptr;
  return last && last->type == type ? last : nullptr;
}

void checkedComment(void* user, const xmlChar* value) {
  ParseGuard& guard = guardOf(user);
  guard.comment(user, value);
  auto* context = static_cast<xmlParserCtxtPtr>(user);
  // An external subset is never loaded, so a comment always has a place; 2.12
  // also leaves one without its text when the copy fails.
  const xmlNodePtr comment = lastAdded(context, XML_COMMENT_NODE);
  if (context->inSubset != 2 && (!comment || !comment->content))
    guard.failed = guard.outOfMemory = true;
}

void checkedInstruction(void* user, const xmlChar* target, const xmlChar* data) {
  ParseGuard& guard = guardOf(user);
  guard.instruction(user, target, data);
  auto* context = static_cast<xmlParserCtxtPtr>(user);
  const xmlNodePtr instruction = lastAdded(context, XML_PI_NODE);
  if (context->inSubset != 2 &&
      (!instruction || !instruction->name || (data && *data && !instruction->content)))
    guard.failed = guard.outOfMemory = true;
}

// Null unless libxml2 read the whole text without a fatal error, a failed
// allocation or a spent budget. A failed allocation is noted as the call's
// failure; so is libxml2's report of the text, when it has a name (which
// ReportWatch::noteFailure takes).
XmlDoc parseText(const std::string& text, const std::string* name) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    if (name)
      fail("%s: larger than libxml2 reads (2 GiB)", name->empty() ? "document" : name->c_str());
    return nullptr;
  }
  // A new context takes the thread's defaults: they must be the library's.
  ParserDefaults defaults;
  ParserContext context(xmlNewParserCtxt());
  xmlSAXHandlerPtr sax = context ? context->sax : nullptr;
  if (!sax || !sax->getEntity || !sax->getParameterEntity || !sax->comment ||
      !sax->processingInstruction) {
    fail("out of memory");
    return nullptr;
  }
  ParseGuard guard{sax->getEntity,
                   sax->getParameterEntity,
                   sax->comment,
                   sax->processingInstruction,
                   kEntityLookupBudget,
                   name != nullptr,
                   ReferenceCheck(text.size())};
  context->_private = &guard;
#if LIBXML_VERSION >= 21100
  xmlCtxtSetMaxAmplification(context.get(), kLibxml2Amplification);
#endif
  sax->getEntity = countedLookup;
  sax->getParameterEntity = countedParameterLookup;
  sax->comment = checkedComment;
  sax->processingInstruction = checkedInstruction;
  ReportWatch watch;
  XmlDoc doc(xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), nullptr,
                               nullptr, kParseOptions));
  // A failed allocation can end the parse early and still leave a document
  // (2.9.14 keeps it well-formed); a report of it is the only sign on some paths.
  if (!doc || !context->wellFormed || context->errNo == XML_ERR_NO_MEMORY || watch.failed() ||
      guard.failed) {
    watch.noteFailure(name);
    // A node dropped without a report, or no document and no error, is an
    // allocation that failed (2.12 reports neither on some paths).
    if (guard.outOfMemory || (!doc && context->wellFormed && !watch.failed() && !guard.failed))
      fail("out of memory");
    return nullptr;
  }
  // Entities stay references, which every read expands: a document whose
  // references cannot be expanded safely is refused here, once.
  if (!entitiesWithinBounds(doc.get(), text.size())) return nullptr;
  return doc;
}

int appendToText(void* context, const char* buffer, int length) {
  if (length < 0) return -1;
  try {
    static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return length;
}

int closeOutput(void*) { return 0; }

bool holdsReference(const xmlNode* element) {
  for (const xmlNode* child = element->children; child; child = child->next) {
    if (child->type == XML_ENTITY_REF_NODE) return true;
  }
  return false;
}

bool sameText(const XmlText& a, const XmlText& b) { return xmlStrEqual(a.get(), b.get()) != 0; }

// The text and CDATA among the children from child on, up to the next element
// (returned, or null at the end), into text.
const xmlNode* textRun(const xmlNode* child, std::string& text) {
  text.clear();
  for (; child && child->type != XML_ELEMENT_NODE; child = child->next) {
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
      text += reinterpret_cast<const char*>(child->content);
  }
  return child;
}

// The attributes of a and b, by name and value as a read gives them, in order.
bool sameAttributes(const xmlNode* a, const xmlNode* b) {
  const xmlAttr* x = a->properties;
  const xmlAttr* y = b->properties;
  for (; x && y; x = x->next, y = y->next) {
    if (!xmlStrEqual(x->name, y->name) || !sameText(attributeValue(x), attributeValue(y)))
      return false;
  }
  return !x && !y;
}

// a of the tree and b of its reparse give every read the same: the same
// elements, attributes and text. The formatted serializer indents the children
// of an element without text, so that whitespace is b's alone there.
bool sameElements(const xmlNode* a, const xmlNode* b) {
  if (!xmlStrEqual(a->name, b->name) || !sameAttributes(a, b)) return false;
  if ((holdsReference(a) || holdsReference(b)) && !sameText(expandedText(a), expandedText(b)))
    return false;
  const bool indented = !holdsText(a);
  std::string x;
  std::string y;
  const xmlNode* p = a->children;
  const xmlNode* q = b->children;
  for (;;) {
    p = textRun(p, x);
    q = textRun(q, y);
    if (indented ? !Document::isBlank(y) : x != y) return false;
    if (!p || !q) return !p && !q;
    if (!sameElements(p, q)) return false;
    p = p->next;
    q = q->next;
  }
}

const xmlAttribute* nextAttributeDeclaration(const xmlNode* node) {
  for (; node; node = node->next) {
    if (node->type == XML_ATTRIBUTE_DECL) return reinterpret_cast<const xmlAttribute*>(node);
  }
  return nullptr;
}

// The attribute declarations of the internal subsets, whose defaults a read
// gives as they are kept.
bool sameDefaults(const xmlDoc* a, const xmlDoc* b) {
  if (!a->intSubset != !b->intSubset) return false;
  if (!a->intSubset) return true;
  const xmlAttribute* x = nextAttributeDeclaration(a->intSubset->children);
  const xmlAttribute* y = nextAttributeDeclaration(b->intSubset->children);
  for (; x && y; x = nextAttributeDeclaration(x->next), y = nextAttributeDeclaration(y->next)) {
    if (!xmlStrEqual(x->elem, y->elem) || !xmlStrEqual(x->name, y->name) ||
        !xmlStrEqual(x->prefix, y->prefix) || x->atype != y->atype || x->def != y->def ||
        !xmlStrEqual(x->defaultValue, y->defaultValue))
      return false;
  }
  return !x && !y;
}

}  // namespace

Document::Document(XmlDoc doc, xmlNodePtr root)
    : doc_(std::move(doc)), root_(std::make_unique<Element>(root, nullptr, &changes_)) {}

std::unique_ptr<Document> Document::parse(const std::string& text, const std::string& name) {
  return adopt(parseText(text, &name));
}

std::unique_ptr<Document> Document::readBack(const std::string& text) {
  return adopt(parseText(text, nullptr));
}

std::unique_ptr<Document> Document::adopt(XmlDoc doc) {
  if (!doc) return nullptr;
  xmlNodePtr root = xmlDocGetRootElement(doc.get());
  if (!root) return nullptr;
  return std::make_unique<Document>(std::move(doc), root);
}

std::unique_ptr<Document> Document::create(const xmlChar* name) {
  XmlDoc doc(xmlNewDoc(BAD_CAST "1.0"));
  if (!doc) return nullptr;
  xmlNodePtr node = xmlNewDocNode(doc.get(), nullptr, name, nullptr);
  if (!node) return nullptr;
  // libxml2 2.9.14 does not check its copy of the name.
  if (!node->name) {
    xmlFreeNode(node);
    return nullptr;
  }
  xmlDocSetRootElement(doc.get(), node);
  return std::make_unique<Document>(std::move(doc), node);
}

bool Document::isBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool Document::serialize(std::string& text, std::size_t sizeHint) {
  try {
    if (saved_.make(doc_.get(), changes_, text, sizeHint)) return !text.empty();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return serializeWithLibxml2(text, sizeHint);
}

void Document::keep(std::string& text) noexcept { saved_.keep(text); }

bool Document::serializeAside(std::string& text) const {
  SavedText saved = saved_;
  Changes changes = changes_;
  try {
    if (saved.make(doc_.get(), changes, text, 0)) return !text.empty();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return serializeWithLibxml2(text, text.size());
}

bool Document::serializeWithLibxml2(std::string& text, std::size_t sizeHint) const {
  // Sized for the last document, so that a save rarely grows the buffer.
  text.clear();
  text.reserve(sizeHint + sizeHint / 8 + 256);
  SerializerDefaults defaults;
  // xmlSaveFormatFileTo's serializer, with a document of an XHTML 1.0 type
  // written as XML too: the XHTML rules write compact="" as compact="compact",
  // which reads back changed, and replace the attribute's text node in the
  // tree as they write it, under any value a caller still holds.
  xmlSaveCtxtPtr save =
      xmlSaveToIO(appendToText, closeOutput, &text, "UTF-8", XML_SAVE_FORMAT | XML_SAVE_NO_XHTML);
  if (!save) return false;
  const long written = xmlSaveDoc(save, doc_.get());
  // Flushes, and is negative when a write failed; frees the context whatever happens.
  const int flushed = xmlSaveClose(save);
  return written >= 0 && flushed >= 0 && !text.empty();
}

Document::ReadBack Document::readBackOnce(const std::string& text,
                                          std::unique_ptr<Document>& parsed) const {
  parsed = readBack(text);
  if (!parsed) return ReadBack::unreadable;
  return sameValues(*parsed) ? ReadBack::exact : ReadBack::changed;
}

Document::ReadBack Document::readBackChecked(const std::string& text,
                                             std::unique_ptr<Document>& parsed) const {
  const ReadBack first = readBackOnce(text, parsed);
  if (first == ReadBack::exact) return first;
  // A parse is the same every time but where an allocation failed: some that
  // libxml2 does not report drop a node or a value, or end the parse. A text
  // that reads back well the second time read back badly for want of memory.
  if (readBackOnce(text, parsed) == ReadBack::exact) throw std::bad_alloc();
  return first;
}

namespace {

// libxml2's serializer leaves out what it cannot allocate (a declaration, a
// value) without a word: a text of document that is not made again the same
// was made for want of memory.
void requireMadeAgain(const Document& document, const std::string& text) {
  std::string again;
  if (!document.serializeAside(again) || again != text) throw std::bad_alloc();
}

}  // namespace

Document::ReadBack Document::checkReadBack(std::string& text,
                                           std::unique_ptr<Document>& back) const {
  back.reset();
  const bool byLibxml2 = saved_.uncovered();
  if (!byLibxml2 && text.size() < kUncheckedSize) return ReadBack::exact;
  std::unique_ptr<Document> parsed;
  const ReadBack first = readBackChecked(text, parsed);
  if (first != ReadBack::exact && byLibxml2) requireMadeAgain(*this, text);
  // The library's own text is exactly what its reparse writes.
  if (first != ReadBack::exact || !byLibxml2) return first;
  // libxml2 reads a content model such as (a|b|c|d?|e?|f?)+ as (a|b|c|d?|e|f)*,
  // and that as (a|b|c|d|e|f)*; a raw tab in a namespace name as a space.
  constexpr int kRewrites = 3;
  std::string again;
  for (int rewrite = 0;; ++rewrite) {
    if (!parsed->serializeAside(again)) throw std::bad_alloc();
    if (again == text) break;
    std::unique_ptr<Document> next;
    const ReadBack check =
        rewrite == kRewrites ? ReadBack::unreadable : readBackChecked(again, next);
    if (check != ReadBack::exact) {
      requireMadeAgain(*parsed, again);
      return check;
    }
    text.swap(again);
    parsed = std::move(next);
  }
  back = std::move(parsed);
  return ReadBack::exact;
}

bool Document::sameValues(const Document& other) const {
  const xmlNode* root = xmlDocGetRootElement(doc_.get());
  const xmlNode* otherRoot = xmlDocGetRootElement(other.doc_.get());
  return root && otherRoot && sameDefaults(doc_.get(), other.doc_.get()) &&
         sameElements(root, otherRoot);
}

}  // namespace quarvel

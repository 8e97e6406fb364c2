// Entry points of the text library: parse a buffer into a module, own top-level operations.
#include "OperationParser.h"

#include <vorn/asm/AsmText.h>

namespace vorn {

void OwningOpRef::reset(Operation *op) {
  if (Op)
    Op->destroy();
  Op = op;
}

OwningOpRef parseSourceBuffer(const SourceBuffer &buffer, VORNContext *context,
                              const ParserOptions &options) {
  asmtext::ParserState state(buffer, context);
  asmtext::ParseConfig config;
  config.allowUnregistered = options.allowUnregistered;
  OwningOpRef module;
  {
    asmtext::OperationParser parser(state, config);
    state.owner = &parser;
    Location loc = parser.getEncodedLoc(oskel::SMLoc::getFromPointer(buffer.getContents().data()));
    module = OwningOpRef(Operation::create(loc, OperationName(kModuleOpName, context), TypeRange(),
                                           ValueRange(), NamedAttrList(), PropertyRef(),
                                           oskel::ArrayRef<Block *>(), 1));
    Region &body = module->getRegion(0);
    Block *block = new Block();
    body.push_back(block);
    if (parser.parseTopLevel(*block)) {
      // The module goes first, so that no operation still uses a placeholder the parser frees.
      module.reset();
      return OwningOpRef();
    }
    // A file that holds one module is that module.
    if (block->size() == 1 &&
        block->front().getName().getStringRef() == oskel::StringRef(kModuleOpName)) {
      Operation *inner = &block->front();
      inner->remove();
      module.reset(inner);
    }
  }
  return module;
}

OwningOpRef parseSourceString(std::string_view text, VORNContext *context, SourceMgr &sources,
                              std::string_view name, const ParserOptions &options) {
  const SourceBuffer &buffer = sources.addBuffer(std::string(name), std::string(text));
  return parseSourceBuffer(buffer, context, options);
}

} // namespace vorn

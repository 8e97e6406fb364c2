// Anchors of the abstract parser, printer and bytecode interfaces.
#include <vorn/BytecodeInterfaces.h>
#include <vorn/OpAsm.h>

namespace vorn {
AsmParser::~AsmParser() = default;
OpAsmParser::~OpAsmParser() = default;
AsmPrinter::~AsmPrinter() = default;
OpAsmPrinter::~OpAsmPrinter() = default;
DialectBytecodeReader::~DialectBytecodeReader() = default;
DialectBytecodeWriter::~DialectBytecodeWriter() = default;
} // namespace vorn

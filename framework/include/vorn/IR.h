// The framework IR core, all of it.
//
// Overview:
//   TypeID.h          identities; VORN_DECLARE/DEFINE_EXPLICIT_TYPE_ID; the name registry
//                     detail::FallbackTypeIDResolver (one identity per key in the process).
//   Context.h         VORNContext: dialects (getOrLoadDialect, isDialectLoading,
//                     getLoadedDialect), uniquers, diagnostics, allowUnregisteredDialects.
//   Types.h           Type, AbstractType, TypeBase<...> (define type classes anywhere),
//                     TypeInterface, TypeTrait.
//   BuiltinTypes.h    IntegerType, IndexType, the float types of FloatTypes.def, NoneType,
//                     FunctionType, VectorType, RankedTensorType, UnrankedTensorType,
//                     BufferType; FloatType and ShapedType interfaces; ValueSemantics trait.
//   Attributes.h      Attribute, AbstractAttribute, AttrBase<...> (define attribute classes
//                     anywhere: storage with KeyTy + operator==), AttributeInterface,
//                     NamedAttribute.
//   BuiltinAttributes.h StringAttr, IntegerAttr, BoolAttr, FloatAttr, UnitAttr, ArrayAttr,
//                     DictionaryAttr, TypeAttr, DenseElementsAttr, SplatElementsAttr; TypedAttr
//                     and ElementsAttr interfaces; NamedAttrList.
//   Location.h        Location, UnknownLoc, FileLineColLoc.
//   Diagnostics.h     Diagnostic, DiagnosticArgument, InFlightDiagnostic, DiagnosticEngine,
//                     ScopedDiagnosticHandler, emitError, emitOptionalError.
//   Value.h           Value, OpResult, BlockArgument, OpOperand, ValueRange, OperandRange,
//                     ResultRange, TypeRange.
//   OperationSupport.h OperationName (+ Impl, the 22-slot hook table), RegisteredOperationName
//                     (insert, lookup), OperationState (properties slot: getOrAddProperties,
//                     useProperties), PropertyRef, EmptyProperties, OpFoldResult, RegionRange.
//   Operation.h / Block.h / Region.h   the IR tree: create, erase, walk, fold, emitOpError.
//   OpDefinition.h    OpState, Op<ConcreteType, Traits...>, OpTrait::* (OpTraits.def),
//                     OpTrait::impl::verify*, OpInterface, RegisteredOperationName::Model<Op>.
//   Interfaces.h      BytecodeOpInterface, ConditionallySpeculatable, MemoryEffectOpInterface,
//                     VectorUnrollOpInterface, InferTypeOpInterface, OpAsmOpInterface.
//   Dialect.h         Dialect, DialectInterface, DialectInlinerInterface, IRMapping.
//   Builders.h        Builder, OpBuilder, ImplicitLocOpBuilder.
//   OpAsm.h           AsmParser, OpAsmParser, AsmPrinter, OpAsmPrinter (abstract).
//   BytecodeInterfaces.h  DialectBytecodeReader, DialectBytecodeWriter (abstract).
//   Verifier.h        verify(Operation*).
//   Fold.h            applyFolding: the fold driver.
#pragma once

#include <vorn/Attributes.h>
#include <vorn/Block.h>
#include <vorn/Builders.h>
#include <vorn/BuiltinAttributes.h>
#include <vorn/BuiltinTypes.h>
#include <vorn/BytecodeInterfaces.h>
#include <vorn/Context.h>
#include <vorn/Diagnostics.h>
#include <vorn/Dialect.h>
#include <vorn/Fold.h>
#include <vorn/InterfaceSupport.h>
#include <vorn/Interfaces.h>
#include <vorn/Location.h>
#include <vorn/OpAsm.h>
#include <vorn/OpDefinition.h>
#include <vorn/Operation.h>
#include <vorn/OperationSupport.h>
#include <vorn/Region.h>
#include <vorn/TypeID.h>
#include <vorn/Types.h>
#include <vorn/Value.h>
#include <vorn/Verifier.h>

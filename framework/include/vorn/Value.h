// SSA values: operation results and block arguments with their use lists, operands (uses), and the
// ranges ValueRange, OperandRange, ResultRange and TypeRange.
#pragma once

#include <vorn/Location.h>
#include <vorn/Types.h>

#include <oskel/ArrayRef.h>
#include <oskel/SmallVector.h>

#include <cstdint>
#include <iterator>

namespace vorn {

class Block;
class Operation;
class OpOperand;
class Region;
class Value;

namespace detail {
// The storage of a value: its type, the head of its use list, its position (result or argument
// number) and its kind.
class OSKEL_EXPORT ValueImpl {
public:
  enum class Kind : std::uint8_t { OpResult, BlockArgument };
  ValueImpl(Type type, Kind kind, unsigned index) : TheType(type), Index(index), TheKind(kind) {}

  Type TheType;
  OpOperand *FirstUse = nullptr;
  unsigned Index;
  Kind TheKind;
};

// A result of an operation. Results sit right before their operation, result 0 nearest, so the
// owner is found from the index alone.
class OpResultImpl : public ValueImpl {
public:
  OpResultImpl(Type type, unsigned index) : ValueImpl(type, Kind::OpResult, index) {}
  Operation *getOwner() const {
    return reinterpret_cast<Operation *>(const_cast<OpResultImpl *>(this) + Index + 1);
  }
};

class BlockArgumentImpl : public ValueImpl {
public:
  BlockArgumentImpl(Type type, Block *owner, unsigned index, Location loc)
      : ValueImpl(type, Kind::BlockArgument, index), Owner(owner), Loc(loc) {}
  Block *Owner;
  Location Loc;
};
} // namespace detail

// One use of a value: an operand slot of an operation, linked into the value's use list.
class OSKEL_EXPORT OpOperand {
public:
  OpOperand(Operation *owner, Value value);
  OpOperand(const OpOperand &) = delete;
  OpOperand &operator=(const OpOperand &) = delete;
  ~OpOperand() { drop(); }

  Value get() const;
  void set(Value value);
  Operation *getOwner() const { return Owner; }
  unsigned getOperandNumber() const;
  OpOperand *getNextUse() const { return Next; }
  // Unlinks the use and clears the value.
  void drop();

private:
  void link();

  detail::ValueImpl *TheValue = nullptr;
  OpOperand *Next = nullptr;
  OpOperand **Back = nullptr;
  Operation *Owner;
};

// Iterates the uses of a value (OpOperand&) or, with getUsers, their owners.
class ValueUseIterator {
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = OpOperand;
  using difference_type = std::ptrdiff_t;
  using pointer = OpOperand *;
  using reference = OpOperand &;

  ValueUseIterator(OpOperand *use = nullptr) : Use(use) {}
  OpOperand &operator*() const { return *Use; }
  OpOperand *operator->() const { return Use; }
  Operation *getUser() const { return Use->getOwner(); }
  ValueUseIterator &operator++() {
    Use = Use->getNextUse();
    return *this;
  }
  ValueUseIterator operator++(int) {
    ValueUseIterator old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(ValueUseIterator a, ValueUseIterator b) { return a.Use == b.Use; }
  friend bool operator!=(ValueUseIterator a, ValueUseIterator b) { return a.Use != b.Use; }

private:
  OpOperand *Use;
};

class ValueUserIterator {
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Operation *;
  using difference_type = std::ptrdiff_t;
  using pointer = Operation **;
  using reference = Operation *;

  ValueUserIterator(OpOperand *use = nullptr) : It(use) {}
  Operation *operator*() const { return It.getUser(); }
  ValueUserIterator &operator++() {
    ++It;
    return *this;
  }
  friend bool operator==(ValueUserIterator a, ValueUserIterator b) { return a.It == b.It; }
  friend bool operator!=(ValueUserIterator a, ValueUserIterator b) { return a.It != b.It; }

private:
  ValueUseIterator It;
};

template <typename It> class IteratorRange {
public:
  IteratorRange(It first, It last) : First(first), Last(last) {}
  It begin() const { return First; }
  It end() const { return Last; }
  bool empty() const { return First == Last; }

private:
  It First, Last;
};

// A handle to an SSA value (result or block argument); may be null.
class OSKEL_EXPORT Value {
public:
  constexpr Value() = default;
  Value(detail::ValueImpl *impl) : Impl(impl) {}

  explicit operator bool() const { return Impl != nullptr; }
  friend bool operator==(Value a, Value b) { return a.Impl == b.Impl; }
  friend bool operator!=(Value a, Value b) { return a.Impl != b.Impl; }
  friend bool operator<(Value a, Value b) { return std::less<void *>()(a.Impl, b.Impl); }

  Type getType() const { return Impl->TheType; }
  void setType(Type type) { Impl->TheType = type; }
  VORNContext *getContext() const { return getType().getContext(); }

  // The operation that defines a result, or null for a block argument.
  Operation *getDefiningOp() const;
  template <typename OpTy> OpTy getDefiningOp() const {
    Operation *op = getDefiningOp();
    return op ? oskel::dyn_cast<OpTy>(op) : OpTy();
  }
  Location getLoc() const;
  Block *getParentBlock() const;
  Region *getParentRegion() const;

  bool use_empty() const { return Impl->FirstUse == nullptr; }
  bool hasOneUse() const { return Impl->FirstUse && !Impl->FirstUse->getNextUse(); }
  unsigned getNumUses() const;
  ValueUseIterator use_begin() const { return ValueUseIterator(Impl->FirstUse); }
  ValueUseIterator use_end() const { return ValueUseIterator(); }
  IteratorRange<ValueUseIterator> getUses() const { return {use_begin(), use_end()}; }
  IteratorRange<ValueUserIterator> getUsers() const {
    return {ValueUserIterator(Impl->FirstUse), ValueUserIterator()};
  }

  // Makes every use of this value use `replacement` instead.
  void replaceAllUsesWith(Value replacement) const;
  // As replaceAllUsesWith, except for uses owned by `exception`.
  void replaceAllUsesExcept(Value replacement, Operation *exception) const;
  void dropAllUses() const;

  void print(oskel::raw_ostream &os) const;

  detail::ValueImpl *getImpl() const { return Impl; }
  const void *getAsOpaquePointer() const { return Impl; }
  static Value getFromOpaquePointer(const void *pointer) {
    return Value(static_cast<detail::ValueImpl *>(const_cast<void *>(pointer)));
  }
  static bool classof(Value) { return true; }

protected:
  detail::ValueImpl *Impl = nullptr;
};

inline Value OpOperand::get() const { return Value(TheValue); }

inline oskel::hash_code hash_value(Value value) {
  return oskel::hash_value(value.getAsOpaquePointer());
}
inline oskel::raw_ostream &operator<<(oskel::raw_ostream &os, Value value) {
  value.print(os);
  return os;
}

// A result of an operation.
class OSKEL_EXPORT OpResult : public Value {
public:
  using Value::Value;
  OpResult() = default;
  Operation *getOwner() const { return impl()->getOwner(); }
  unsigned getResultNumber() const { return impl()->Index; }
  static bool classof(Value value) {
    return value && value.getImpl()->TheKind == detail::ValueImpl::Kind::OpResult;
  }

private:
  detail::OpResultImpl *impl() const { return static_cast<detail::OpResultImpl *>(Impl); }
};

// An argument of a block.
class OSKEL_EXPORT BlockArgument : public Value {
public:
  using Value::Value;
  BlockArgument() = default;
  Block *getOwner() const { return impl()->Owner; }
  unsigned getArgNumber() const { return impl()->Index; }
  Location getLoc() const { return impl()->Loc; }
  static bool classof(Value value) {
    return value && value.getImpl()->TheKind == detail::ValueImpl::Kind::BlockArgument;
  }

private:
  detail::BlockArgumentImpl *impl() const { return static_cast<detail::BlockArgumentImpl *>(Impl); }
};

// Random-access iterator over an indexed range.
template <typename RangeT, typename ElemT> class IndexedIterator {
public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = ElemT;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = ElemT;

  IndexedIterator() = default;
  IndexedIterator(const RangeT *range, std::size_t index) : Range(range), Index(index) {}
  ElemT operator*() const { return (*Range)[Index]; }
  ElemT operator[](difference_type n) const { return (*Range)[Index + n]; }
  IndexedIterator &operator++() {
    ++Index;
    return *this;
  }
  IndexedIterator operator++(int) {
    IndexedIterator old = *this;
    ++Index;
    return old;
  }
  IndexedIterator &operator--() {
    --Index;
    return *this;
  }
  IndexedIterator &operator+=(difference_type n) {
    Index += n;
    return *this;
  }
  IndexedIterator &operator-=(difference_type n) {
    Index -= n;
    return *this;
  }
  friend IndexedIterator operator+(IndexedIterator it, difference_type n) { return it += n; }
  friend IndexedIterator operator-(IndexedIterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(IndexedIterator a, IndexedIterator b) {
    return difference_type(a.Index) - difference_type(b.Index);
  }
  friend bool operator==(IndexedIterator a, IndexedIterator b) { return a.Index == b.Index; }
  friend bool operator!=(IndexedIterator a, IndexedIterator b) { return a.Index != b.Index; }
  friend bool operator<(IndexedIterator a, IndexedIterator b) { return a.Index < b.Index; }

private:
  const RangeT *Range = nullptr;
  std::size_t Index = 0;
};

// The operands of an operation, as values.
class OSKEL_EXPORT OperandRange {
public:
  using iterator = IndexedIterator<OperandRange, Value>;
  OperandRange() = default;
  OperandRange(OpOperand *first, std::size_t count) : First(first), Count(count) {}
  Value operator[](std::size_t i) const { return First[i].get(); }
  std::size_t size() const { return Count; }
  bool empty() const { return Count == 0; }
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, Count); }
  OpOperand *getBase() const { return First; }

private:
  OpOperand *First = nullptr;
  std::size_t Count = 0;
};

// The results of an operation. They are laid out backwards from result 0.
class OSKEL_EXPORT ResultRange {
public:
  using iterator = IndexedIterator<ResultRange, OpResult>;
  ResultRange() = default;
  ResultRange(detail::OpResultImpl *first, std::size_t count) : First(first), Count(count) {}
  OpResult operator[](std::size_t i) const { return OpResult(First - i); }
  std::size_t size() const { return Count; }
  bool empty() const { return Count == 0; }
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, Count); }
  bool use_empty() const;
  void replaceAllUsesWith(oskel::ArrayRef<Value> values) const;

private:
  detail::OpResultImpl *First = nullptr;
  std::size_t Count = 0;
};

// A view of values: an array of values, the operands of an operation, or its results. Views
// what it was made from; must not outlive it.
class OSKEL_EXPORT ValueRange {
public:
  using iterator = IndexedIterator<ValueRange, Value>;

  ValueRange() = default;
  ValueRange(const Value &value) : Base(&value), Count(1), TheKind(Kind::Values) {}
  ValueRange(oskel::ArrayRef<Value> values)
      : Base(values.data()), Count(values.size()), TheKind(Kind::Values) {}
  template <typename T,
            typename = std::enable_if_t<std::is_base_of_v<Value, T> && !std::is_same_v<Value, T>>>
  ValueRange(oskel::ArrayRef<T> values)
      : Base(values.data()), Count(values.size()), TheKind(Kind::Values) {
    static_assert(sizeof(T) == sizeof(Value), "value subclasses add no fields");
  }
  ValueRange(const oskel::SmallVectorImpl<Value> &values)
      : ValueRange(oskel::ArrayRef<Value>(values)) {}
  ValueRange(std::initializer_list<Value>) = delete;
  ValueRange(OperandRange operands)
      : Base(operands.getBase()), Count(operands.size()), TheKind(Kind::Operands) {}
  ValueRange(ResultRange results)
      : Base(results.empty() ? nullptr : results[0].getImpl()), Count(results.size()),
        TheKind(Kind::Results) {}

  Value operator[](std::size_t i) const {
    switch (TheKind) {
    case Kind::Values:
      break;
    case Kind::Operands:
      return static_cast<const OpOperand *>(Base)[i].get();
    case Kind::Results:
      return Value(
          const_cast<detail::OpResultImpl *>(static_cast<const detail::OpResultImpl *>(Base) - i));
    }
    return static_cast<const Value *>(Base)[i];
  }
  std::size_t size() const { return Count; }
  bool empty() const { return Count == 0; }
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, Count); }
  Value front() const { return (*this)[0]; }
  ValueRange drop_front(std::size_t n = 1) const;
  ValueRange take_front(std::size_t n) const;

private:
  enum class Kind : std::uint8_t { Values, Operands, Results };
  ValueRange(const void *base, std::size_t count, Kind kind)
      : Base(base), Count(count), TheKind(kind) {}
  const void *Base = nullptr;
  std::size_t Count = 0;
  Kind TheKind = Kind::Values;
};

// A view of types: an array of types, or the types of a value range.
class OSKEL_EXPORT TypeRange {
public:
  using iterator = IndexedIterator<TypeRange, Type>;

  TypeRange() = default;
  TypeRange(const Type &type) : Types(&type, 1) {}
  TypeRange(oskel::ArrayRef<Type> types) : Types(types) {}
  template <typename T,
            typename = std::enable_if_t<std::is_base_of_v<Type, T> && !std::is_same_v<Type, T>>>
  TypeRange(oskel::ArrayRef<T> types)
      : Types(reinterpret_cast<const Type *>(types.data()), types.size()) {
    static_assert(sizeof(T) == sizeof(Type), "type subclasses add no fields");
  }
  TypeRange(const oskel::SmallVectorImpl<Type> &types) : Types(types) {}
  TypeRange(std::initializer_list<Type>) = delete;
  TypeRange(ValueRange values) : Values(values), FromValues(true) {}
  TypeRange(OperandRange values) : TypeRange(ValueRange(values)) {}
  TypeRange(ResultRange values) : TypeRange(ValueRange(values)) {}

  Type operator[](std::size_t i) const { return FromValues ? Values[i].getType() : Types[i]; }
  std::size_t size() const { return FromValues ? Values.size() : Types.size(); }
  bool empty() const { return size() == 0; }
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }
  Type front() const { return (*this)[0]; }

  friend bool operator==(const TypeRange &a, const TypeRange &b);
  friend bool operator!=(const TypeRange &a, const TypeRange &b) { return !(a == b); }

private:
  oskel::ArrayRef<Type> Types;
  ValueRange Values;
  bool FromValues = false;
};

OSKEL_EXPORT bool operator==(const TypeRange &a, const TypeRange &b);
OSKEL_EXPORT oskel::raw_ostream &operator<<(oskel::raw_ostream &os, const TypeRange &types);

} // namespace vorn

template <> struct std::hash<vorn::Value> {
  std::size_t operator()(vorn::Value value) const {
    return std::hash<const void *>()(value.getAsOpaquePointer());
  }
};

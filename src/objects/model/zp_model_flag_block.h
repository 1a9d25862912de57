#pragma once
// ModelFlagBlock: eight setters of one dwflags bit each that change only the
// object's own word, never its children's (the base's setters of the same
// bits pass the value on). Model objects (groups, mesh objects, locators)
// share them.

#include <cstdint>

class ModelFlagBlock
{
public:
    virtual ~ModelFlagBlock() = default;

    virtual void SetSelectedFlagLocal(bool on) { SetBit(1u << 9, on); }
    virtual void SetVisibleLocal(bool on) { SetBit(1u << 0, on); }
    virtual void SetDwFlagBit7Local(bool on) { SetBit(1u << 7, on); }
    virtual void SetDwFlagBit1Local(bool on) { SetBit(1u << 1, on); }
    virtual void SetDwFlagBit2Local(bool on) { SetBit(1u << 2, on); }
    virtual void SetFollowCameraLocal(bool on) { SetBit(1u << 3, on); }
    virtual void SetDwFlagBit4Local(bool on) { SetBit(1u << 4, on); }
    virtual void SetDwFlagBit6Local(bool on) { SetBit(1u << 6, on); }

protected:
    // The object's dwflags.
    virtual uint32_t& FlagWord() = 0;

private:
    void SetBit(uint32_t bit, bool on)
    {
        uint32_t& word = FlagWord();
        word = on ? (word | bit) : (word & ~bit);
    }
};

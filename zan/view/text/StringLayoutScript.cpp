// The script face of a text layout: the class "Zan::StringLayout" with its queue methods and
// properties (and their clamps), and the binding into the owning layer.

#include "zan/view/text/StringLayout.h"

#include <algorithm>

#include "zan/core/script/FlexibleClass.h"
#include "zan/core/document/LayoutValues.h"
#include "zan/core/document/Layer.h"

namespace Zan {
namespace {

// A property clamped to lo..hi when scripts write it.
auto Clamped(int StringLayout::*member, int lo, int hi)
{
    // The getter reads the field through the member pointer, and the setter clamps before storing:
    // with 1..127, writing 200 stores 127 and writing 0 stores 1.
    return std::make_pair([member](StringLayout& self) { return self.*member; },
                          [member, lo, hi](StringLayout& self, int value) { self.*member = std::clamp(value, lo, hi); });
}

// A text colour: clamped, and written into the matching second colour as well.
auto Colour(int StringLayout::*member, int StringLayout::*second)
{
    // Returns a getter and setter pair, like Clamped, but with a fixed range of 0..255.
    return std::make_pair([member](StringLayout& self) { return self.*member; },
                          [member, second](StringLayout& self, int value) {
                              // One clamped value lands in both fields: writing 300 to colorR sets
                              // colorR and colorR2 to 255. Writing colorR2 directly leaves colorR
                              // unchanged.
                              self.*member = self.*second = std::clamp(value, 0, 255);
                          });
}

}  // namespace

// Returns E_INVALIDARG for a null VM, E_FAIL if binding throws a Sqrat::Exception, and S_OK
// otherwise. Other exception types are not caught here.
HRESULT StringLayout::RegisterScriptClass(HSQUIRRELVM v)
{
    if (v == nullptr)
        return E_INVALIDARG;
    try {
        // Scripts see the class under the name "Zan::StringLayout".
        SqratEx::FlexibleClass<StringLayout> layout(v, "Zan::StringLayout");
        // Func entries forward straight to the member functions. GetCharacterBytes ignores the
        // instance it is called on. Var entries expose fields with no clamping, so scripts can
        // store any value in alpha, blend and the other Var fields.
        layout.Func("PushBack", [](StringLayout& self, const char* text) { return self.PushBack(text); })
            .Func("Clear", [](StringLayout& self) { return self.Clear(); })
            .Func("PopFront", [](StringLayout& self, int count) { return self.PopFront(count); })
            .Func("PopBack", [](StringLayout& self, int count) { return self.PopBack(count); })
            .Func("SetText", [](StringLayout& self, const char* text) { return self.SetText(text); })
            .Func("GetCharacterBytes", [](StringLayout&, const char* text) { return GetCharacterBytes(text); })
            .Func("ReplicateText", [](StringLayout& self, StringLayout* other) { return self.ReplicateText(other); })
            .Func("Rebuild", [](StringLayout& self) { return self.Rebuild(); })
            .Func("ClearCache", [](StringLayout& self) { return self.ClearCache(); })
            .Func("IsStopEnd", [](StringLayout& self) { return self.IsStopEnd(); })
            .Func("NextStopPoint", [](StringLayout& self) { return self.NextStopPoint(); })
            .Func("PrevStopPoint", [](StringLayout& self) { return self.PrevStopPoint(); })
            .Func("SetStopPoint", [](StringLayout& self, int index) { return self.SetStopPoint(index); })
            .Var("alpha", &StringLayout::alpha)
            .Var("blend", &StringLayout::blend)
            .Var("st_text", &StringLayout::stText)
            .Var("st_back_queue", &StringLayout::stBackQueue)
            .Var("alignment", &StringLayout::alignment)
            .Var("v_alignment", &StringLayout::v_alignment)
            .Var("scaleX", &StringLayout::scaleX)
            .Var("scaleY", &StringLayout::scaleY)
            .Var("wordBreakWidth", &StringLayout::wordBreakWidth)
            .Var("useShadow", &StringLayout::useShadow)
            .Var("shadowOffsetX", &StringLayout::shadowOffsetX)
            .Var("shadowOffsetY", &StringLayout::shadowOffsetY)
            .Var("plotCharPerFrame", &StringLayout::plotCharPerFrame)
            .Var("plotSliceTime", &StringLayout::plotSliceTime)
            .Var("edgeLevel", &StringLayout::edgeLevel)
            .Var("sharpEdge", &StringLayout::sharpEdge)
            .Var("vertical", &StringLayout::vertical)
            .Var("font_count", &StringLayout::font_count)
            .Var("ruby_weight", &StringLayout::ruby_weight)
            .Var("ruby_size", &StringLayout::ruby_size)
            .Var("ruby_offset", &StringLayout::ruby_offset)
            .Var("ruby_edge", &StringLayout::ruby_edge)
            .Var("charactorSpace", &StringLayout::charactorSpace)
            .Var("addEdge", &StringLayout::addEdge)
            .Prop("stFontFaceName", [](StringLayout& self) { return self.stFontFaceName; },
                  [](StringLayout& self, const std::string& name) {
                      // An empty name falls back to kDefaultFaceName, so the stored face name is
                      // never empty after a script write.
                      self.stFontFaceName = name.empty() ? std::string(kDefaultFaceName) : name;
                  })
            .Prop("fontWeight", [](StringLayout& self) { return self.fontWeight; },
                  [](StringLayout& self, int value) { self.fontWeight = std::max(value, 1); })
            .Prop("lineSpace", [](StringLayout& self) { return self.lineSpace; },
                  [](StringLayout& self, int value) { self.lineSpace = std::max(value, 0); })
            .Prop("cursorX", [](StringLayout& self) { return self.cursorX; })
            .Prop("cursorY", [](StringLayout& self) { return self.cursorY; })
            .Prop("queueCount", [](StringLayout& self) { return static_cast<int>(std::min<std::size_t>(self.stBackQueue.size(), INT32_MAX)); })
            .Prop("textAreaWidth", [](StringLayout& self) { return self.textAreaWidth; })
            .Prop("textAreaHeight", [](StringLayout& self) { return self.TextAreaHeight(); });
        // Binds a clamped property. The lambda captures layout by reference, so it must only be
        // called while layout is in scope, as it is below.
        auto bindClamped = [&layout](const char* name, int StringLayout::*member, int lo, int hi) {
            auto [get, set] = Clamped(member, lo, hi);
            layout.Prop(name, get, set);
        };
        // fontHeight is kept within 1..127 on every script write.
        bindClamped("fontHeight", &StringLayout::fontHeight, 1, 127);
        // These nine channels are clamped to 0..255 and written alone, with no linked field.
        for (auto [name, member] : {std::pair{"colorR2", &StringLayout::colorR2}, std::pair{"colorG2", &StringLayout::colorG2},
                                    std::pair{"colorB2", &StringLayout::colorB2}, std::pair{"baseR", &StringLayout::baseR},
                                    std::pair{"baseG", &StringLayout::baseG}, std::pair{"baseB", &StringLayout::baseB},
                                    std::pair{"edgeR", &StringLayout::edgeR}, std::pair{"edgeG", &StringLayout::edgeG},
                                    std::pair{"edgeB", &StringLayout::edgeB}})
            bindClamped(name, member, 0, 255);
        // Like bindClamped, but each write also updates the paired second colour.
        auto bindColour = [&layout](const char* name, int StringLayout::*member, int StringLayout::*second) {
            auto [get, set] = Colour(member, second);
            layout.Prop(name, get, set);
        };
        // The primary colours are bound after the loop. Their setters overwrite colorR2, colorG2
        // and colorB2 on each write.
        bindColour("colorR", &StringLayout::colorR, &StringLayout::colorR2);
        bindColour("colorG", &StringLayout::colorG, &StringLayout::colorG2);
        bindColour("colorB", &StringLayout::colorB, &StringLayout::colorB2);
    } catch (const Sqrat::Exception&) {
        // Any classes or properties registered before the throw are not undone here.
        return E_FAIL;
    }
    return S_OK;
}

// Resolves the owning layer, registers the script class in its VM, and then hands the owner
// pointers into this layout's fields.
HRESULT StringLayout::BindToScript()
{
    std::shared_ptr<Layer> owner;
    // A failure to resolve the owner is returned with its own code, and nothing is registered.
    if (const HRESULT result = ScriptOwnerOf(owner_, owner); FAILED(result))
        return result;
    // The class is registered in the owner's VM, not in a VM the caller supplies.
    HSQUIRRELVM v = owner->scriptInstance.GetVM();
    // Every failure from RegisterScriptClass, including E_INVALIDARG for a null VM, is reported
    // here as E_FAIL.
    if (FAILED(RegisterScriptClass(v)))
        return E_FAIL;
    ShowThroughOwner(*owner, instance_, this);
    // The owner keeps raw pointers to these fields, so it sees later script writes without
    // copying. This layout must outlive the owner's use of these pointers, or they dangle.
    owner->alpha = &alpha;
    owner->blend = &blend;
    owner->colorR = &colorR;
    owner->colorG = &colorG;
    owner->colorB = &colorB;
    // Reached only after the owner is resolved and the class is registered.
    return S_OK;
}

}  // namespace Zan

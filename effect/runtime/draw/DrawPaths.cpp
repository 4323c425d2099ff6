/*
 * Draws the nodes of one draw-buffer row. Each entry point builds a NodeDraw per node, and
 * DrawNode sets the emitter's render states, fills a DrawLayout, raises the draw info's node
 * events and hooks, then dispatches on the node's draw kind. Quad, Particle and Stripe go through
 * DrawLayered, simple particles draw as point sprites, models draw per instance through their
 * model handle, and mass particles go through the GPU particle state. The paths write textures,
 * fog, lighting and dirty bits into the shared RenderContext. For the program, blend-state and
 * draw-call hooks, a true return replaces the built-in step; the pre- and post-node hooks only
 * observe.
 */
#include "effect/runtime/draw/DrawPaths.h"

#include <algorithm>
#include <cstring>

#include "effect/runtime/DrawCall.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/HandleBase.h"
#include "effect/runtime/HashInterface.h"
#include "effect/runtime/Statistics.h"
#include "effect/runtime/VertexManagerInterface.h"
#include "effect/runtime/data/DrawList.h"
#include "effect/runtime/data/NodeDrawTable.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/gpu/GpuParticleState.h"
#include "effect/runtime/render/DrawParams.h"
#include "effect/runtime/render/EmitterFields.h"
#include "effect/runtime/render/ProgramFlags.h"
#include "effect/runtime/render/RenderContext.h"
#include "host/d3d9/D3D9.h"

namespace pfx {

namespace {

// Bytes of one model instance in the row: 23 floats of 4 bytes. DrawModels reads colour from
// floats 16-19, the texture offset from 20-21 and the frame from 22. FillLayout also uses this as
// the stride for Model nodes.
constexpr std::int32_t kModelInstanceBytes = 92;

// One node draw: the node's record with the counts and first vertex of this draw.
struct NodeDraw {
    // All members are references or plain values taken from the caller, so a NodeDraw is built as
    // a temporary and used only inside the DrawNode call it is passed to.
    const DrawInfo& info;
    const fxsln::Image& image;
    const fxsln::Image::Record& record;
    const NodeDrawTable& table;
    const NodeDrawRow& row;
    const NodeDrawRecord& node;
    std::int32_t nodeIndex;
    // The node's first vertex in the row, or for a sorted batch, the point vertexPosition bytes
    // past it.
    const std::uint8_t* firstVertex;
    std::uintptr_t a;
    std::uintptr_t b;
    // Supplies the instance colour and position offset copied into DrawParams, the GPU particle
    // density, and the node table that ImageOfNode consults.
    const SpawnSlot& slot0;
    const Environment& environment;
    RenderContext& context;
};

// Vertex stride in bytes, read from the node's state block: word 2 for Quad and Particle, word 3
// for Stripe. It is 0 without a state block or for other kinds; simple particles and models use
// fixed strides of 20 and kModelInstanceBytes instead.
std::int32_t BlockStride(const NodeDrawRecord& node)
{
    if (!node.stateBlock) {
        return 0;
    }
    switch (node.drawKind) {
    case kDrawQuad:
    case kDrawParticle: return static_cast<std::int32_t>(node.stateBlock[2]);
    case kDrawStripe: return static_cast<std::int32_t>(node.stateBlock[3]);
    default: return 0;
    }
}

// Adds the node's vertices to the drawn-vertex counter. Quad and Particle count six per a, Stripe
// counts (a + b) * 2, and simple and mass particles count a. For example, a Stripe with a = 3 and
// b = 1 counts 8.
void CountStatistics(const NodeDraw& draw)
{
    std::uint32_t vertices = 0;
    switch (draw.node.drawKind) {
    case kDrawQuad:
    case kDrawParticle: vertices = static_cast<std::uint32_t>(draw.a * 6); break;
    case kDrawSimpleParticle:
    case kDrawMassParticle: vertices = static_cast<std::uint32_t>(draw.a); break;
    case kDrawStripe: vertices = static_cast<std::uint32_t>((draw.a + draw.b) * 2); break;
    default: break;
    }
    Statistic(kDrawnVertices).fetch_add(vertices, std::memory_order_relaxed);
    // Kinds 0 to 4 add a to statistic kind + 1. Kind 5 hits the -1 entry and adds b to statistic
    // 6. Kinds 6 and above add nothing here.
    const int kindCounter[6] = {1, 2, 3, 4, 5, -1};
    if (draw.node.drawKind < 6) {
        if (kindCounter[draw.node.drawKind] > 0) {
            Statistic(kindCounter[draw.node.drawKind]).fetch_add(static_cast<std::uint32_t>(draw.a));
        } else {
            Statistic(6).fetch_add(static_cast<std::uint32_t>(draw.b));
        }
    }
    // Model nodes add no draw call here, because their draws go through model->Draw per instance
    // and not through Submit.
    if (draw.node.drawKind != kDrawModel) {
        Statistic(kDrawCalls).fetch_add(1, std::memory_order_relaxed);
    }
}

// Looks the string field's name up in the environment's texture hash. The result is null with no
// hash, a negative field or an empty name; callers treat null as "no texture" and draw on without
// one.
texture::HandleBase* FindTexture(const NodeDraw& draw, std::int32_t field)
{
    const fxsln::Image& image = draw.image;
    const fxsln::Image::Record& record = draw.record;
    HashInterface* names = draw.environment.textureNames;
    if (!names || field < 0) {
        return nullptr;
    }
    const std::u16string name = image.StringField(record, static_cast<std::uint32_t>(field));
    if (name.empty()) {
        return nullptr;
    }
    return reinterpret_cast<texture::HandleBase*>(names->Find(name, 0));
}

// Binds a layer's texture when the layer is enabled and its texture exists, with the layer's
// address mode and filter on the stage; true when bound.
bool BindLayerTexture(RenderContext& context, const NodeDraw& draw, std::int32_t block, std::int32_t stage)
{
    if (block < 0 || draw.image.Field(draw.record, block + kLayerUvMode) == 0) {
        return false;
    }
    texture::HandleBase* texture = FindTexture(draw, block + kLayerTextureId);
    if (!texture) {
        return false;
    }
    texture->Bind(stage, draw.info);
    context.SetSamplerAddress(stage, draw.image.Field(draw.record, block + kLayerAddressMode));
    context.SetSamplerFilter(draw.image.Field(draw.record, block + kLayerFilter) != 0, stage);
    Statistic(kTexturesBound).fetch_add(1, std::memory_order_relaxed);
    return true;
}

// The layer textures of a Quad, Particle or Stripe draw: the flag bit 16 and the group.
void BindLayerTextures(RenderContext& context, const NodeDraw& draw, const EmitterRenderFields& fields)
{
    // Only a bound first layer sets the textured flag, masked by flagMask like every flag bit set
    // in this file.
    if (BindLayerTexture(context, draw, fields.textureLayer[0], 0)) {
        context.programFlags |= kFlagTextured & context.flagMask;
    }
    // Layer modes 1 to 5 become the program group, but only when the second layer's texture
    // actually binds. Any other mode, or a failed bind, keeps group 0. For example, mode 3 with
    // both textures bound gives group 3 plus the textured flag.
    const std::int32_t layerMode = draw.image.Field(draw.record, fields.textureLayerMode);
    context.programGroup = 0;
    if (layerMode >= 1 && layerMode <= 5 && BindLayerTexture(context, draw, fields.textureLayer[1], 1)) {
        context.programGroup = layerMode;
    }
    // A second layer without the first has no program of its own: draw as one layer.
    if (context.programGroup != 0 && !(context.programFlags & kFlagTextured)) {
        context.programGroup = 0;
    }
}

// The emitter's fog factor when the draw has fog; 0 means no fog.
float DrawFogFactor(const NodeDraw& draw, const EmitterRenderFields& fields)
{
    return draw.info.fog ? draw.image.FloatField(draw.record, fields.fogFactor) : 0.0f;
}

// Requires info.fog to be non-null. Callers reach this only when DrawFogFactor returned non-zero,
// which needs info.fog. The fog colour is copied with alpha 0, and the start and end fractions
// plus the near and far distances are packed into one four-float range constant.
void SetFogConstants(RenderContext& context, const NodeDraw& draw, float fogFactor)
{
    const FogRecord& fog = *draw.info.fog;
    context.SetFogColor(math::Vector{fog.color[0], fog.color[1], fog.color[2], 0.0f});
    const float range[4] = {fog.startFraction, fog.endFraction, fog.nearDistance, fog.farDistance};
    context.SetFogRange(range);
    context.emitterFogFactor = fogFactor;
    context.dirtyBits |= dirty::kFogFactor;
}

// Resets per-material state before a program is chosen. Both texture slots are cleared and the
// group is set to 0, so a previous node's textures are not left bound here. The colour scale and
// position offset come from the DrawParams that DrawNode filled from slot0.
void StartMaterial(RenderContext& context, const DrawParams& params)
{
    context.ResetMaterialColors();
    context.textureSlots[0] = nullptr;
    context.textureSlots[1] = nullptr;
    context.programGroup = 0;
    context.colorScale = params.colourScale;
    context.offsetPosition = params.positionOffset;
    context.dirtyBits |= dirty::kColorScale | dirty::kOffsetPosition;
}

// True only when a hook is installed and it returns true. An empty slot gives false, so the caller
// goes on with the built-in work.
bool CallHook(const DrawInfo::HookSlot& hook, const DrawInfo& info, const void* step)
{
    return hook.function && hook.function(info, step, hook.userWord);
}

// A draw-call hook returning true takes over the submission. Otherwise the stream source is set
// before DrawPrimitive; without a vertex manager nothing is drawn.
void Submit(const NodeDraw& draw, DrawCall& call)
{
    if (CallHook(draw.info.drawCallHook, draw.info, &call)) {
        return;
    }
    if (VertexManagerInterface* vertices = draw.environment.vertexManager) {
        vertices->SetStreamSource(draw.info, call);
        vertices->DrawPrimitive(draw.info, call);
    }
}

// Quad, Particle and Stripe.
void DrawLayered(RenderContext& context, const NodeDraw& draw, const DrawParams& params, DrawCall& call)
{
    const bool stripe = draw.node.drawKind == kDrawStripe;
    // Stripes with a below 2 draw nothing: they return before any state is touched.
    if (stripe && draw.a < 2) {
        return;
    }
    // Dereferenced directly, so this relies on RenderFieldsOf having an entry for each of the
    // three layered kinds.
    const EmitterRenderFields& fields = *RenderFieldsOf(draw.node.drawKind);
    // When a program hook returns true, none of the flags, material, fog or textures below are
    // set. Only the call setup after this block runs.
    if (!CallHook(draw.info.programHook, draw.info, &params)) {
        const std::uint32_t mask = context.flagMask;
        // programFlags is rebuilt from scratch here, starting from the vertex-colour bit, so no
        // bit from the previous node survives. BindLayerTextures later only ORs in the textured
        // bit.
        std::uint32_t flags = mask & kFlagVertexColor;
        const bool soft = draw.image.Field(draw.record, fields.soft) != 0;
        if (soft) {
            flags |= kFlagSoft & mask;
            // Depth reconstruction is added only for soft emitters, and only when the draw info
            // asks for it.
            if (draw.info.depthReconstruction) {
                flags |= kFlagDepthReconstruction & mask;
            }
        }
        const std::int32_t layerMode = draw.image.Field(draw.record, fields.textureLayerMode);
        // Layer mode 5 sets both the lit and specular bits here and the specular, ambient and
        // diffuse constants below. BindLayerTextures also turns it into program group 5 when the
        // second layer binds.
        if (layerMode == 5) {
            flags |= (kFlagLit | kFlagSpecular) & mask;
        }
        const float fogFactor = DrawFogFactor(draw, fields);
        if (fogFactor != 0.0f) {
            flags |= kFlagFog & mask;
        }
        context.programFlags = flags;
        StartMaterial(context, params);
        if (soft) {
            context.softThreshold = draw.image.FloatField(draw.record, fields.softValue);
            context.dirtyBits |= dirty::kSoftThreshold | dirty::kColorScale | dirty::kOffsetPosition;
        }
        if (layerMode == 5) {
            // The specular colour is three consecutive floats, 4 bytes apart, starting at
            // fields.specularColour. The power comes from its own field, and together they fill
            // one four-float constant.
            const std::uint32_t colour = static_cast<std::uint32_t>(fields.specularColour);
            context.specularColorAndPow = {draw.image.FloatField(draw.record, colour),
                                           draw.image.FloatField(draw.record, colour + 4),
                                           draw.image.FloatField(draw.record, colour + 8),
                                           draw.image.FloatField(draw.record, fields.specularPower)};
            context.ambientLightColor = {1, 1, 1, 1};
            context.diffuseColor = {1, 1, 1, 1};
            context.dirtyBits |= dirty::kSpecularColorAndPow | dirty::kAmbientLightColor | dirty::kDiffuseColor;
        }
        if (fogFactor != 0.0f) {
            SetFogConstants(context, draw, fogFactor);
        }
        BindLayerTextures(context, draw, fields);
        // Runs last, once the flags and the program group are final.
        context.ApplyTableProgram();
    }
    // This setup runs even when the program hook took over. For example, a Quad with a = 4 draws
    // 24 vertices as a triangle list, and a Stripe with a = 3 and b = 1 draws 8 vertices as a
    // strip.
    call.stride = static_cast<std::uintptr_t>(BlockStride(draw.node));
    call.vertexCount = stripe ? (draw.a + draw.b) * 2 : draw.a * 6;
    call.primitiveType = stripe ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLELIST;
    Submit(draw, call);
}

void DrawSimpleParticles(RenderContext& context, const NodeDraw& draw, const DrawParams& params, DrawCall& call)
{
    // One point sprite per vertex; a = 0 draws nothing and sets no state.
    if (draw.a == 0) {
        return;
    }
    const EmitterRenderFields& fields = *RenderFieldsOf(kDrawSimpleParticle);
    if (!CallHook(draw.info.programHook, draw.info, &params)) {
        const std::uint32_t mask = context.flagMask;
        std::uint32_t flags = mask & kFlagVertexColor;
        const float fogFactor = DrawFogFactor(draw, fields);
        if (fogFactor != 0.0f) {
            flags |= kFlagFog & mask;
        }
        context.programFlags = flags;
        StartMaterial(context, params);
        if (fogFactor != 0.0f) {
            SetFogConstants(context, draw, fogFactor);
        }
        // Only the first layer is used, with its filter but not its address mode. Unlike
        // BindLayerTexture, the layer's UV mode is not checked before binding.
        const std::int32_t block = fields.textureLayer[0];
        texture::HandleBase* texture = FindTexture(draw, block + kLayerTextureId);
        if (texture) {
            texture->Bind(0, draw.info);
            context.SetSamplerFilter(draw.image.Field(draw.record, block + kLayerFilter) != 0, 0);
            context.programFlags |= kFlagTextured & mask;
            Statistic(kTexturesBound).fetch_add(1, std::memory_order_relaxed);
        }
        // Without a texture the textured program would sample an empty stage, which reads
        // opaque black: such points draw in their vertex colour instead.
        ShaderProgram* program = nullptr;
        // Without a program table, ApplyProgram is handed null.
        if (context.programs) {
            program = texture ? &context.programs->PointSprite() : &context.programs->PointSpriteUntextured();
        }
        context.ApplyProgram(program, ProgramMode::PointSprite);
    }
    // Point-sprite rendering is switched on only around this one submission and off again after
    // it, so later triangle draws are unaffected. Both calls are skipped without a device.
    if (context.device) {
        context.device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    }
    // Matches the stride FillLayout gives simple particles.
    call.stride = 20;
    call.vertexCount = draw.a;
    call.primitiveType = D3DPT_POINTLIST;
    Submit(draw, call);
    if (context.device) {
        context.device->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    }
}

// Draws one model per instance record in the row, through the model handle named in the emitter
// record. Stage 0's sampler and the per-emitter DrawParams fields are set once, before the
// instance loop.
void DrawModels(RenderContext& context, const NodeDraw& draw, DrawParams& params)
{
    context.SetSamplerAddress(0, draw.image.Field(draw.record, kModelAddressMode));
    context.SetSamplerFilter(draw.image.Field(draw.record, kModelFilter) != 0, 0);
    context.programGroup = 0;
    params.modelWord = draw.image.Field(draw.record, kModelDrawWord);
    params.lit = draw.image.ByteField(draw.record, kModelLitByte);
    if (const EmitterRenderFields* fields = RenderFieldsOf(kDrawModel)) {
        params.fogFactor = DrawFogFactor(draw, *fields);
    }
    // An unlit emitter (lit byte 0) gets zero light direction, black light colour and white
    // ambient for its instances. The three saved values are restored afterwards and marked dirty
    // again, so the next node sees the previous lighting.
    const bool unlit = params.lit == 0;
    const math::Vector savedDirection = context.lightDirection;
    const math::Vector savedColour = context.lightColor;
    const math::Vector savedAmbient = context.ambientLightColor;
    constexpr std::uint32_t kLightBits = dirty::kLightDir | dirty::kLightColor | dirty::kAmbientLightColor;
    if (unlit) {
        context.lightDirection = {0, 0, 0, 0};
        context.lightColor = {0, 0, 0, 1};
        context.ambientLightColor = {1, 1, 1, 1};
        context.dirtyBits |= kLightBits;
    }
    model::HandleBase* model = nullptr;
    // Without a model hash, or with an empty name, model stays null. The loop still walks every
    // instance but draws nothing.
    if (HashInterface* names = draw.environment.modelNames) {
        const std::u16string name = draw.image.StringField(draw.record, kModelName);
        if (!name.empty()) {
            model = reinterpret_cast<model::HandleBase*>(names->Find(name, 0));
        }
    }
    for (std::uintptr_t i = 0; i < draw.a; ++i) {
        const std::uint8_t* instance = draw.firstVertex + i * kModelInstanceBytes;
        // memcpy reads the 92-byte instance record without assuming the row's bytes are
        // float-aligned.
        float values[23];
        std::memcpy(values, instance, sizeof(values));
        // params carries the raw instance pointer and texture offset into model->Draw and is
        // overwritten for each instance.
        params.instanceRecord = instance;
        params.textureOffset = {values[20], values[21], 0.0f, 1.0f};
        if (model) {
            model::DrawParams modelParams;
            modelParams.frame = values[22];
            modelParams.colour = {values[16], values[17], values[18], values[19]};
            model->Draw(modelParams, draw.info, params);
        }
    }
    if (unlit) {
        context.lightDirection = savedDirection;
        context.lightColor = savedColour;
        context.ambientLightColor = savedAmbient;
        context.dirtyBits |= kLightBits;
    }
    // After all instances, the texture-0 scroll and the world matrix are reset to identity and
    // marked dirty. This happens whatever the model draws left in them, so the next node starts
    // clean.
    context.texture0Scroll = {0, 0, 0, 1};
    context.dirtyBits |= dirty::kTexture0Scroll;
    math::Matrix::MakeIdentity(context.world);
    context.dirtyBits |= dirty::kMatrices;
}

// The layout record of step 3: the program the kind's draw selects decides the declaration.
void FillLayout(RenderContext& context, const NodeDraw& draw, DrawLayout& layout)
{
    layout.firstVertex = draw.firstVertex;
    layout.drawKind = static_cast<std::int32_t>(draw.node.drawKind);
    layout.nodeIndex = draw.nodeIndex;
    layout.secondCount = draw.b;
    const ShaderProgram* program = nullptr;
    switch (draw.node.drawKind) {
    case kDrawQuad:
    case kDrawParticle:
    case kDrawStripe: {
        const bool stripe = draw.node.drawKind == kDrawStripe;
        // For example, a Stripe with a = 3 and b = 1 gives 8 vertices at 2 per primitive, and a
        // Quad with a = 4 gives 24 vertices at 6.
        layout.vertexCount = static_cast<std::int32_t>(stripe ? 2 * (draw.a + draw.b) : draw.a * 6);
        layout.verticesPerPrimitive = stripe ? 2 : 6;
        layout.stride = BlockStride(draw.node);
        const EmitterRenderFields& fields = *RenderFieldsOf(draw.node.drawKind);
        std::uint32_t flags = context.flagMask & kFlagVertexColor;
        if (draw.image.Field(draw.record, fields.soft) != 0) {
            flags |= context.flagMask & kFlagSoft;
        }
        if (draw.image.Field(draw.record, fields.textureLayerMode) == 5) {
            flags |= context.flagMask & (kFlagLit | kFlagSpecular);
        }
        context.programFlags = flags;
        BindLayerTextures(context, draw, fields);
        program = context.programs ? context.programs->Find(context.programGroup, static_cast<int>(context.programFlags))
                                   : nullptr;
        break;
    }
    case kDrawSimpleParticle:
    case kDrawModel: {
        const bool simple = draw.node.drawKind == kDrawSimpleParticle;
        // One vertex per a. The model stride is one instance record.
        layout.vertexCount = static_cast<std::int32_t>(draw.a);
        layout.verticesPerPrimitive = 1;
        layout.stride = simple ? 20 : kModelInstanceBytes;
        context.programGroup = 0;
        std::uint32_t flags = context.flagMask & kFlagVertexColor;
        if (simple) {
            const EmitterRenderFields& fields = *RenderFieldsOf(kDrawSimpleParticle);
            if (draw.image.Field(draw.record, fields.soft) != 0) {
                flags |= context.flagMask & kFlagSoft;
            }
            // For simple particles, only whether the texture exists matters here; nothing is
            // bound.
            if (FindTexture(draw, fields.textureLayer[0] + kLayerTextureId)) {
                flags |= context.flagMask & kFlagTextured;
            }
            context.programFlags = flags;
        } else {
            context.programFlags = flags;
            if (HashInterface* names = draw.environment.modelNames) {
                const std::u16string name = draw.image.StringField(draw.record, kModelName);
                if (auto* model = name.empty() ? nullptr
                                               : reinterpret_cast<model::HandleBase*>(names->Find(name, 0))) {
                    model->SetProgramFlags();
                }
            }
        }
        // Both of these kinds look up their program in group 0.
        program = context.programs ? context.programs->Find(0, static_cast<int>(context.programFlags)) : nullptr;
        break;
    }
    default: return;
    }
    if (program) {
        program->Realize();
    }
    // The declaration is read only after Realize has run on the program.
    if (program && program->declaration) {
        D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
        UINT count = MAXD3DDECLLENGTH + 1;
        if (SUCCEEDED(program->declaration->GetDeclaration(elements, &count))) {
            // The count includes the end marker.
            const UINT kept = std::min<UINT>(count > 0 ? count - 1 : 0, DrawLayout::kMaxElements);
            std::copy(elements, elements + kept, layout.elements);
            layout.elementCount = static_cast<std::int32_t>(kept);
        }
    }
}

void DrawNode(const NodeDraw& draw)
{
    // Nodes with no primitives, no first vertex or a zero visible byte are skipped before any
    // state, hook or event.
    if (draw.a == 0 || !draw.firstVertex || draw.image.ByteField(draw.record, kVisibleByte) == 0) {
        return;
    }
    RenderContext& context = draw.context;
    const std::int32_t kind = static_cast<std::int32_t>(draw.node.drawKind);
    NodeHookStep step{&draw.record, &draw.record, nullptr};
    // Mass particles skip the emitter render states. For other kinds, a blend-state hook returning
    // true replaces SetEmitterRenderStates.
    if (kind != kDrawMassParticle && !CallHook(draw.info.blendStateHook, draw.info, &step)) {
        SetEmitterRenderStates(context, draw.image, draw.record, kind, draw.info);
    }
    DrawLayout layout;
    FillLayout(context, draw, layout);
    // The layout is filled before BeginNode and the pre-node hook so both can see it. It lives to
    // the end of this function, so step.layout stays valid through EndNode.
    step.layout = &layout;
    // info is const in NodeDraw, so the cast reaches the non-const event calls. BeginNode here
    // pairs with the EndNode call at the end of this function.
    const_cast<DrawInfo&>(draw.info).BeginNode(NodeDrawEvent{&draw.record, &layout});
    CallHook(draw.info.preNodeHook, draw.info, &step);
    DrawParams params;
    params.resource = &draw.record;
    params.resourceAgain = &draw.record;
    params.colourScale = draw.slot0.instanceColour;
    params.positionOffset = draw.slot0.instanceVector;
    params.image = &draw.image;
    DrawCall call;
    call.firstVertex = draw.firstVertex;
    const auto* rowStart = draw.row.records ? static_cast<const std::uint8_t*>(draw.row.records[0].firstVertex) : nullptr;
    // The call's vertex offset is counted in bytes from the row's first record's vertices. For
    // example, a batch 480 bytes past that start gives 480. With no records, or a null start, the
    // offset is 0.
    call.firstVertexOffset = rowStart ? static_cast<std::uintptr_t>(draw.firstVertex - rowStart) : 0;
    call.rowWord = draw.row.rowWord;
    switch (kind) {
    case kDrawQuad:
    case kDrawParticle:
    case kDrawStripe: DrawLayered(context, draw, params, call); break;
    case kDrawSimpleParticle: DrawSimpleParticles(context, draw, params, call); break;
    case kDrawModel: DrawModels(context, draw, params); break;
    case kDrawMassParticle:
        // A state block without GPU state draws nothing. The emitter is read into the state only
        // on the first draw, with density taken from slot0.countScale; later draws reuse it.
        if (GpuParticleState* state = GpuParticleStateOf(draw.node.stateBlock)) {
            if (!state->emitterRead) {
                ReadGpuParticleEmitter(draw.image, draw.record, state->emitter);
                state->emitter.density = draw.slot0.countScale;
                state->emitterRead = true;
            }
            DrawMassParticle(draw.info, *state, params);
        }
        break;
    default: break;
    }
    // Statistics and the post-node hook run for every kind that got past the checks above, then
    // EndNode closes the BeginNode call.
    CountStatistics(draw);
    CallHook(draw.info.postNodeHook, draw.info, &step);
    const_cast<DrawInfo&>(draw.info).EndNode(NodeDrawEvent{&draw.record, &layout});
}

const NodeDrawRow* RowOf(const NodeDrawTable& table, std::int32_t row)
{
    // Null for a missing table, an out-of-range row, or a row without records, so callers check
    // only the node index.
    return table.rows && row >= 0 && row < table.rowCount && table.rows[row].records ? &table.rows[row] : nullptr;
}

// The image to read node i's record with: the instance's own for its emitters, the nested
// effect's for the emitters grafted from it (their records lie in that file).
const fxsln::Image& ImageOfNode(const SpawnSlot& slot0, std::int32_t node, const NodeDrawRecord& drawn,
                                const fxsln::Image& instanceImage)
{
    // Only an entry whose record matches the drawn one selects the nested image. A mismatch, a
    // missing table or an out-of-range index falls back to the instance image.
    if (slot0.nodeTable && node >= 0 && node < slot0.nodeCount) {
        const NodeTableEntry& entry = slot0.nodeTable[node];
        if (entry.image && entry.record == drawn.record) {
            return *entry.image;
        }
    }
    return instanceImage;
}

}  // namespace

// Draws every node of the row in node-index order, skipping nodes without a record. Each node's
// first vertex and counts come straight from its draw record.
void DrawNodesInTreeOrder(std::int32_t row, const NodeDrawTable& table, const DrawInfo& info,
                          const fxsln::Image& image, const SpawnSlot& slot0, const Environment& environment,
                          RenderContext& context)
{
    const NodeDrawRow* drawRow = RowOf(table, row);
    if (!drawRow) {
        return;
    }
    for (std::int32_t i = 0; i < table.nodeCount; ++i) {
        const NodeDrawRecord& node = drawRow->records[i];
        if (!node.record) {
            continue;
        }
        const auto& record = *static_cast<const fxsln::Image::Record*>(node.record);
        DrawNode(NodeDraw{info, ImageOfNode(slot0, i, node, image), record, table, *drawRow, node, i,
                          static_cast<const std::uint8_t*>(node.firstVertex), node.primitiveCount, node.secondCount,
                          slot0, environment, context});
    }
}

// Stripe nodes are left out of the batch pass and drawn afterwards, whole and in node order.
void DrawNodesSorted(const DrawInfo& info, const MergeList& batches, const NodeDrawTable& table, std::int32_t row,
                     const fxsln::Image& image, const SpawnSlot& slot0, const Environment& environment,
                     RenderContext& context)
{
    const NodeDrawRow* drawRow = RowOf(table, row);
    if (!drawRow) {
        return;
    }
    // The loop condition re-checks entries on each pass; a null list draws no batches.
    for (std::int32_t i = 0; i < batches.count && batches.entries; ++i) {
        const DrawEntry* entry = batches.entries[i];
        // Entries whose node index lies past the table are skipped, like null entries.
        if (!entry || entry->nodeIndex >= static_cast<std::uint32_t>(table.nodeCount)) {
            continue;
        }
        const NodeDrawRecord& node = drawRow->records[entry->nodeIndex];
        if (!node.record || !node.firstVertex || node.drawKind == kDrawStripe) {
            continue;
        }
        // A batch lies inside its node's vertices.
        const std::uint64_t perPrimitive = node.primitiveCount ? node.vertexBytes / node.primitiveCount : 0;
        if (std::uint64_t{entry->vertexPosition} + perPrimitive * entry->primitiveCount > node.vertexBytes) {
            continue;
        }
        const auto& record = *static_cast<const fxsln::Image::Record*>(node.record);
        const auto nodeIndex = static_cast<std::int32_t>(entry->nodeIndex);
        // The batch's own primitive count replaces the node's, and its first vertex starts
        // vertexPosition bytes into the node's vertices.
        DrawNode(NodeDraw{info, ImageOfNode(slot0, nodeIndex, node, image), record, table, *drawRow, node, nodeIndex,
                          static_cast<const std::uint8_t*>(node.firstVertex) + entry->vertexPosition,
                          entry->primitiveCount, node.secondCount, slot0, environment, context});
    }
    for (std::int32_t i = 0; i < table.nodeCount; ++i) {
        const NodeDrawRecord& node = drawRow->records[i];
        if (!node.record || node.drawKind != kDrawStripe) {
            continue;
        }
        const auto& record = *static_cast<const fxsln::Image::Record*>(node.record);
        DrawNode(NodeDraw{info, ImageOfNode(slot0, i, node, image), record, table, *drawRow, node, i,
                          static_cast<const std::uint8_t*>(node.firstVertex), node.primitiveCount, node.secondCount,
                          slot0, environment, context});
    }
}

}  // namespace pfx

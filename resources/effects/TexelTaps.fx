// The 13-tap blur of the glow, blur and depth-of-field effects, for a pass whose source is as large as its
// target, read texel by texel at a fraction of the rasterizer's cost for linear reads.
// - "blur": the step is a whole number of texels, so every tap falls on a texel centre, where a point read
//   gives what a linear one does.
// - "kernel": the step is under a texel, so the 13 taps lie between the 13 texels around the pixel and each
//   mixes the same two of them for every pixel: the pass is those texels, each weighed by what the taps
//   give it (texelWeights, from -6 to 6 texels away). It differs from the linear taps only by their
//   rounding to 8 bits. Taps s texels apart reach no further than 6 s texels: passes 4 (r - 1) to
//   4 (r - 1) + 3 read the texels up to r away, leaving out only weights of 0.
// In both, pass 0 is vertical and pass 1 horizontal, sampling beyond the border as the addressing in force
// on the device says; passes 2 and 3 are the same, clamped.

parameter texture firstTexture;
parameter float horizontalStepSize;
parameter float verticalStepSize;
parameter float texelWeights[13];

sampler2D texelSampler { Texture = firstTexture; MinFilter = POINT; MagFilter = POINT; MipFilter = NONE; }

common {
    // Normal density with standard deviation 2 at offsets 0 to 6, as the effects weigh their taps.
    const float kWeights[7] = float[7](0.199471, 0.176033, 0.120985, 0.064759, 0.026995, 0.008764, 0.002216);

    vec4 Blur13(vec2 uv, vec2 step) {
        vec4 sum = vec4(0.0);
        for (int i = -6; i <= 6; ++i) sum += texture(texelSampler, uv + float(i) * step) * kWeights[abs(i)];
        return sum;
    }

    // `reach` is a constant at every call, so the loop unrolls.
    vec4 Kernel(vec2 uv, vec2 texel, int reach) {
        vec4 sum = vec4(0.0);
        for (int k = -reach; k <= reach; ++k) sum += texture(texelSampler, uv + float(k) * texel) * texelWeights[k + 6];
        return sum;
    }
}

pixel VerticalBlur { oColor = Blur13(vTexCoord0.xy, vec2(0.0, verticalStepSize)); }
pixel HorizontalBlur { oColor = Blur13(vTexCoord0.xy, vec2(horizontalStepSize, 0.0)); }
pixel VerticalKernel1 { oColor = Kernel(vTexCoord0.xy, vec2(0.0, verticalStepSize), 1); }
pixel HorizontalKernel1 { oColor = Kernel(vTexCoord0.xy, vec2(horizontalStepSize, 0.0), 1); }
pixel VerticalKernel2 { oColor = Kernel(vTexCoord0.xy, vec2(0.0, verticalStepSize), 2); }
pixel HorizontalKernel2 { oColor = Kernel(vTexCoord0.xy, vec2(horizontalStepSize, 0.0), 2); }
pixel VerticalKernel3 { oColor = Kernel(vTexCoord0.xy, vec2(0.0, verticalStepSize), 3); }
pixel HorizontalKernel3 { oColor = Kernel(vTexCoord0.xy, vec2(horizontalStepSize, 0.0), 3); }
pixel VerticalKernel4 { oColor = Kernel(vTexCoord0.xy, vec2(0.0, verticalStepSize), 4); }
pixel HorizontalKernel4 { oColor = Kernel(vTexCoord0.xy, vec2(horizontalStepSize, 0.0), 4); }
pixel VerticalKernel5 { oColor = Kernel(vTexCoord0.xy, vec2(0.0, verticalStepSize), 5); }
pixel HorizontalKernel5 { oColor = Kernel(vTexCoord0.xy, vec2(horizontalStepSize, 0.0), 5); }
pixel VerticalKernel6 { oColor = Kernel(vTexCoord0.xy, vec2(0.0, verticalStepSize), 6); }
pixel HorizontalKernel6 { oColor = Kernel(vTexCoord0.xy, vec2(horizontalStepSize, 0.0), 6); }

technique blur {
    pass p0 { pixel = VerticalBlur; }
    pass p1 { pixel = HorizontalBlur; }
    pass p2 { pixel = VerticalBlur; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
    pass p3 { pixel = HorizontalBlur; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
}

technique kernel {
    pass p0 { pixel = VerticalKernel1; }
    pass p1 { pixel = HorizontalKernel1; }
    pass p2 { pixel = VerticalKernel1; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
    pass p3 { pixel = HorizontalKernel1; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
    pass p4 { pixel = VerticalKernel2; }
    pass p5 { pixel = HorizontalKernel2; }
    pass p6 { pixel = VerticalKernel2; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
    pass p7 { pixel = HorizontalKernel2; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
    pass p8 { pixel = VerticalKernel3; }
    pass p9 { pixel = HorizontalKernel3; }
    pass p10 { pixel = VerticalKernel3; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
    pass p11 { pixel = HorizontalKernel3; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
    pass p12 { pixel = VerticalKernel4; }
    pass p13 { pixel = HorizontalKernel4; }
    pass p14 { pixel = VerticalKernel4; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
    pass p15 { pixel = HorizontalKernel4; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
    pass p16 { pixel = VerticalKernel5; }
    pass p17 { pixel = HorizontalKernel5; }
    pass p18 { pixel = VerticalKernel5; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
    pass p19 { pixel = HorizontalKernel5; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
    pass p20 { pixel = VerticalKernel6; }
    pass p21 { pixel = HorizontalKernel6; }
    pass p22 { pixel = VerticalKernel6; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
    pass p23 { pixel = HorizontalKernel6; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
}

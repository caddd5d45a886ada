// The 13-tap blur of the glow, blur and depth-of-field effects, for a pass whose source is as large as its
// target, read texel by texel at a fraction of the rasterizer's cost for linear reads.
// - "blur": the step is a whole number of texels, so every tap falls on a texel centre, where a point read
//   gives what a linear one does.
// - "kernel": the step is under a texel, so the 13 taps lie between the 13 texels around the pixel and each
//   mixes the same two of them for every pixel: the pass is those texels, each weighed by what the taps
//   give it (texelWeights, from -6 to 6 texels away). It differs from the linear taps only by their
//   rounding to 8 bits.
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

    vec4 Kernel13(vec2 uv, vec2 texel) {
        vec4 sum = vec4(0.0);
        for (int k = -6; k <= 6; ++k) sum += texture(texelSampler, uv + float(k) * texel) * texelWeights[k + 6];
        return sum;
    }
}

pixel VerticalBlur { oColor = Blur13(vTexCoord0.xy, vec2(0.0, verticalStepSize)); }
pixel HorizontalBlur { oColor = Blur13(vTexCoord0.xy, vec2(horizontalStepSize, 0.0)); }
pixel VerticalKernel { oColor = Kernel13(vTexCoord0.xy, vec2(0.0, verticalStepSize)); }
pixel HorizontalKernel { oColor = Kernel13(vTexCoord0.xy, vec2(horizontalStepSize, 0.0)); }

technique blur {
    pass p0 { pixel = VerticalBlur; }
    pass p1 { pixel = HorizontalBlur; }
    pass p2 { pixel = VerticalBlur; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
    pass p3 { pixel = HorizontalBlur; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
}

technique kernel {
    pass p0 { pixel = VerticalKernel; }
    pass p1 { pixel = HorizontalKernel; }
    pass p2 { pixel = VerticalKernel; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
    pass p3 { pixel = HorizontalKernel; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
}

// The depth-of-field blur: the same 13-tap blur along v (pass 0) and u (pass 1), and a merge (pass 2)
// that fades from the sharpest level to the average of the five smaller ones. Every pass clamps sampler 0.

parameter texture firstTexture;
parameter texture secondTexture;
parameter texture thirdTexture;
parameter texture fourthTexture;
parameter texture fifthTexture;
parameter texture sixthTexture;
parameter float blur;
parameter float horizontalStepSize;
parameter float verticalStepSize;
parameter float birghtness;

sampler2D firstSampler { Texture = firstTexture; MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR; }
sampler2D secondSampler { Texture = secondTexture; MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR; }
sampler2D thirdSampler { Texture = thirdTexture; MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR; }
sampler2D fourthSampler { Texture = fourthTexture; MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR; }
sampler2D fifthSampler { Texture = fifthTexture; MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR; }
sampler2D sixthSampler { Texture = sixthTexture; MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR; }
// Level 0 is as large as the merge's target: every pixel centre lies on a texel centre, where a point read
// gives what a linear one does, at a fraction of a software rasterizer's cost.
sampler2D firstTexelSampler { Texture = firstTexture; MinFilter = POINT; MagFilter = POINT; MipFilter = NONE; }

common {
    // Normal density with standard deviation 2 at offsets 0 to 6; the 13 taps sum to 0.998975.
    const float kWeights[7] = float[7](0.199471, 0.176033, 0.120985, 0.064759, 0.026995, 0.008764, 0.002216);

    vec4 Blur13(vec2 uv, vec2 step) {
        vec4 sum = vec4(0.0);
        for (int i = -6; i <= 6; ++i) sum += texture(firstSampler, uv + float(i) * step) * kWeights[abs(i)];
        return sum;
    }
}

pixel VerticalBlur { oColor = Blur13(vTexCoord0.xy, vec2(0.0, verticalStepSize)); }
pixel HorizontalBlur { oColor = Blur13(vTexCoord0.xy, vec2(horizontalStepSize, 0.0)); }

pixel Merge {
    float p = min(1.0, blur);
    vec4 t1 = texture(firstTexelSampler, vTexCoord0.xy);
    vec4 rest = texture(secondSampler, vTexCoord0.xy) + texture(thirdSampler, vTexCoord0.xy) +
                texture(fourthSampler, vTexCoord0.xy) + texture(fifthSampler, vTexCoord0.xy) +
                texture(sixthSampler, vTexCoord0.xy);
    oColor = ((1.0 - p) * t1 + p * rest) * birghtness / (1.0 + 5.0 * p);
}

technique Dof {
    pass p0 { pixel = VerticalBlur; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
    pass p1 { pixel = HorizontalBlur; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
    pass p2 { pixel = Merge; AddressU[0] = CLAMP; AddressV[0] = CLAMP; AddressW[0] = CLAMP; }
}

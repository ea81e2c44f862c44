/** The product's web address, which ends every shared post. Change it here only. */
export const PRODUCT_URL = 'https://quorvin.app';
